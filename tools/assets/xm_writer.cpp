/*
 * Turns a module held in memory into the bytes of an XM file and can store them on disk. xm_save
 * calls xm_encode, which runs the module through check and then appends header, patterns and
 * instruments in file order. The writing half leans on that check: it narrows counts and indices
 * to 8 or 16 bits without testing them again, so a limit relaxed there needs a look at the field
 * that stores it.
 */
#include "xm_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Appends to a vector it only refers to, so the vector must outlive the sink. Numbers go out low
// byte first whatever the host's byte order: u16(0x0104) gives 04 01.
struct byte_sink {
    std::vector<uint8_t>& out;
    void u8(unsigned v) { out.push_back(uint8_t(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Fixed-width text, padded with zeros (FT2 pads names with spaces or zeros alike).
    void text(const std::string& s, size_t width, char pad = '\0') {
        // A longer string is cut at width, and no terminator is added when it fills the field.
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : uint8_t(pad));
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
};

// Bytes of one cell in FT2's packing: a flag byte with bit 7 set names the
// fields that follow; a cell with all five fields goes out unpacked.
void pack_cell(byte_sink& s, const xm_cell& c) {
    // A cell with note 49 and instrument 1 gives 0x83, 49, 1; an empty cell is the single byte
    // 0x80. No cell takes more than 5 bytes, so the largest pattern, 256 rows of 32 channels,
    // packs to at most 40960 bytes and fits the 16-bit size field.
    uint8_t flags = 0x80;
    if (c.note) flags |= 0x01;
    if (c.instrument) flags |= 0x02;
    if (c.volume) flags |= 0x04;
    if (c.effect) flags |= 0x08;
    if (c.param) flags |= 0x10;
    // Without a flag byte the reader tells this form by the clear bit 7 of its first byte, which
    // holds because check keeps notes at 97 or below.
    if (flags == 0x9F) {
        s.u8(c.note), s.u8(c.instrument), s.u8(c.volume), s.u8(c.effect), s.u8(c.param);
        return;
    }
    s.u8(flags);
    if (c.note) s.u8(c.note);
    if (c.instrument) s.u8(c.instrument);
    if (c.volume) s.u8(c.volume);
    if (c.effect) s.u8(c.effect);
    if (c.param) s.u8(c.param);
}

int fail(std::string& error, const std::string& why) {
    error = why;
    return 0;
}

int check_envelope(const xm_envelope& e, const std::string& where, std::string& error) {
    int n = int(e.points.size());
    if (n > 12) return fail(error, where + ": more than 12 envelope points");
    for (int i = 1; i < n; ++i)
        if (e.points[i].tick <= e.points[i - 1].tick)
            return fail(error, where + ": envelope ticks must rise");
    for (const auto& p : e.points)
        if (p.value > 64) return fail(error, where + ": envelope value above 64");
    auto bad = [n](int i) { return i < -1 || i >= n; };
    if (bad(e.sustain) || bad(e.loop_start) || bad(e.loop_end))
        return fail(error, where + ": envelope point index out of range");
    if ((e.loop_start < 0) != (e.loop_end < 0) || e.loop_end < e.loop_start)
        return fail(error, where + ": envelope loop needs a start and an end, in order");
    return 1;
}

int check(const xm_module& m, std::string& error) {
    if (m.channels < 2 || m.channels > 32 || m.channels % 2)
        return fail(error, "channel count must be even, 2 to 32");
    if (m.orders.empty() || m.orders.size() > 256) return fail(error, "1 to 256 orders needed");
    if (m.patterns.empty() || m.patterns.size() > 256)
        return fail(error, "1 to 256 patterns needed");
    if (m.restart < 0 || size_t(m.restart) >= m.orders.size())
        return fail(error, "restart position outside the order list");
    if (m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255)
        return fail(error, "speed must be 1..31 and bpm 32..255");
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return fail(error, "order names a missing pattern");
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const xm_pattern& pat = m.patterns[p];
        std::string where = "pattern " + std::to_string(p);
        if (pat.rows < 1 || pat.rows > 256) return fail(error, where + ": 1 to 256 rows");
        if (pat.cells.size() != size_t(pat.rows) * size_t(m.channels))
            return fail(error, where + ": cell count is not rows x channels");
        for (const xm_cell& c : pat.cells) {
            if (c.note > XM_NOTE_OFF) return fail(error, where + ": note out of range");
            if (c.instrument > m.instruments.size())
                return fail(error, where + ": cell names a missing instrument");
            if (c.effect > 35) return fail(error, where + ": unknown effect");
        }
    }
    if (m.instruments.size() > 128) return fail(error, "at most 128 instruments");
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const xm_instrument& ins = m.instruments[i];
        std::string where = "instrument " + std::to_string(i + 1);
        if (ins.samples.size() > 16) return fail(error, where + ": at most 16 samples");
        if (!ins.keymap.empty() && ins.keymap.size() != 96)
            return fail(error, where + ": keymap needs 96 entries");
        for (uint8_t k : ins.keymap)
            if (k >= ins.samples.size() && !ins.samples.empty())
                return fail(error, where + ": keymap names a missing sample");
        if (!check_envelope(ins.volume_envelope, where, error) ||
            !check_envelope(ins.panning_envelope, where, error))
            return 0;
        if (ins.fadeout > 0xFFF) return fail(error, where + ": fadeout above 0xFFF");
        for (const xm_sample& s : ins.samples) {
            if (s.volume > 64) return fail(error, where + ": sample volume above 64");
            // At two bytes a frame the limit comes to 0x7FFFFFFE bytes, so the byte lengths and
            // loop offsets computed in xm_encode fit 32 bits.
            if (s.data.size() > 0x3FFFFFFF) return fail(error, where + ": sample too long");
            // The start is compared first so that the subtraction cannot wrap; a sum of start and
            // length could overflow. With 100 frames and a start of 40, a length of 60 passes and
            // 61 fails.
            if (s.loop_type != XM_LOOP_NONE &&
                (s.loop_length == 0 || s.loop_start > s.data.size() ||
                 s.loop_length > s.data.size() - s.loop_start))
                return fail(error, where + ": sample loop outside the sample");
            if (s.loop_type > XM_LOOP_PINGPONG) return fail(error, where + ": bad loop type");
        }
    }
    return 1;
}

void write_envelope_points(byte_sink& s, const xm_envelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        if (i < e.points.size()) {
            s.u16(e.points[i].tick);
            s.u16(e.points[i].value);
        } else {
            s.u32(0);
        }
    }
}

// Bit 0 turns the envelope on, bit 1 the sustain point, bit 2 the loop. A missing index is stored
// as 0, which is also a valid point, so these bits alone tell the two apart.
unsigned envelope_flags(const xm_envelope& e) {
    if (e.points.empty()) return 0;
    return 1u | (e.sustain >= 0 ? 2u : 0u) | (e.loop_start >= 0 ? 4u : 0u);
}

} // namespace

int xm_encode(const xm_module& m, std::vector<uint8_t>& out, std::string& error) {
    if (!check(m, error)) return 0;
    out.clear();
    byte_sink s{out};

    s.text("Extended Module: ", 17);
    s.text(m.name, 20);
    s.u8(0x1A);
    s.text("vellumine-assets", 20);
    s.u16(0x0104);
    s.u32(276); // header size counted from this field: 20 bytes of fields + 256 orders
    s.u16(unsigned(m.orders.size()));
    s.u16(unsigned(m.restart));
    s.u16(unsigned(m.channels));
    s.u16(unsigned(m.patterns.size()));
    s.u16(unsigned(m.instruments.size()));
    s.u16(m.linear_frequency ? 1 : 0);
    s.u16(unsigned(m.speed));
    s.u16(unsigned(m.bpm));
    for (size_t i = 0; i < 256; ++i) s.u8(i < m.orders.size() ? m.orders[i] : 0);

    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const xm_pattern& pat = m.patterns[p];
        std::vector<uint8_t> packed;
        byte_sink ps{packed};
        for (const xm_cell& c : pat.cells) pack_cell(ps, c);
        // An empty pattern may be stored with no data at all, but writing its
        // flag bytes is just as valid and keeps every reader on one path.
        if (packed.size() > 0xFFFF)
            return fail(error, "pattern " + std::to_string(p) + ": packed data above 64 KiB");
        s.u32(9);
        s.u8(0);
        s.u16(unsigned(pat.rows));
        s.u16(unsigned(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }

    for (const xm_instrument& ins : m.instruments) {
        bool has_samples = !ins.samples.empty();
        // The size counts from this field: 4 + 22 + 1 + 2 = 29 bytes up to the sample count. With
        // samples come 100 for the sample header size and keymap, 96 for envelope points, 14 for
        // counts, indices, flags and vibrato, 2 for fadeout and 22 reserved, 263 in total. A field
        // added here must change it.
        s.u32(has_samples ? 263 : 29);
        s.text(ins.name, 22);
        s.u8(0);
        s.u16(unsigned(ins.samples.size()));
        if (!has_samples) continue;
        // Bytes in each sample header written below: three 4-byte fields, six single bytes and a
        // 22-byte name.
        s.u32(40);
        for (size_t k = 0; k < 96; ++k) s.u8(ins.keymap.empty() ? 0 : ins.keymap[k]);
        write_envelope_points(s, ins.volume_envelope);
        write_envelope_points(s, ins.panning_envelope);
        s.u8(unsigned(ins.volume_envelope.points.size()));
        s.u8(unsigned(ins.panning_envelope.points.size()));
        for (const xm_envelope* e : {&ins.volume_envelope, &ins.panning_envelope}) {
            s.u8(unsigned(e->sustain < 0 ? 0 : e->sustain));
            s.u8(unsigned(e->loop_start < 0 ? 0 : e->loop_start));
            s.u8(unsigned(e->loop_end < 0 ? 0 : e->loop_end));
        }
        s.u8(envelope_flags(ins.volume_envelope));
        s.u8(envelope_flags(ins.panning_envelope));
        s.u8(ins.vibrato_type), s.u8(ins.vibrato_sweep);
        s.u8(ins.vibrato_depth), s.u8(ins.vibrato_rate);
        s.u16(ins.fadeout);
        s.zeros(22); // reserved, to the 263 bytes FT2 writes

        for (const xm_sample& smp : ins.samples) {
            // The format counts length and loop in bytes, the module in frames: a 16-bit loop
            // start of 200 is stored as 400.
            uint32_t width = smp.eight_bit ? 1 : 2;
            bool looped = smp.loop_type != XM_LOOP_NONE;
            s.u32(uint32_t(smp.data.size()) * width);
            s.u32(looped ? smp.loop_start * width : 0);
            s.u32(looped ? smp.loop_length * width : 0);
            s.u8(smp.volume);
            s.u8(uint8_t(smp.finetune));
            s.u8(smp.loop_type | (smp.eight_bit ? 0 : 0x10));
            s.u8(smp.panning);
            s.u8(uint8_t(smp.relative_note));
            s.u8(0);
            s.text(smp.name, 22);
        }
        // Sample data follows all headers of the instrument, each frame stored
        // as the difference from the one before.
        for (const xm_sample& smp : ins.samples) {
            // Starts afresh for each sample, so the first stored difference is the first frame
            // itself.
            int prev = 0;
            for (int16_t v : smp.data) {
                if (smp.eight_bit) {
                    int cur = v >> 8;
                    // The difference may not fit a byte, but it wraps and the reader's sum wraps
                    // back: from -100 to 100 it is 200, stored as 0xC8, and -100 + 200 gives 100
                    // again. The 16-bit branch works the same way modulo 65536.
                    s.u8(uint8_t(cur - prev));
                    prev = cur;
                } else {
                    s.u16(uint16_t(v - prev));
                    prev = v;
                }
            }
        }
    }
    return 1;
}

int xm_save(const xm_module& module, const char* path, std::string& error) {
    std::vector<uint8_t> bytes;
    // Encoding finishes before the file is opened, as fopen with wb empties an existing file; a
    // refused module leaves it alone.
    if (!xm_encode(module, bytes, error)) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) return fail(error, std::string("cannot create ") + path + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that it runs even after a short write. Buffered
    // bytes may leave the process only here, so its result counts too.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) return fail(error, std::string("cannot write ") + path);
    return 1;
}
