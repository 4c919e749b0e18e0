/*
 * Computes the instruments' sounds: song_synth looks a voice name up in a table and lets the
 * function found there fill the instrument. Drum voices render a wave in doubles, scale it to its
 * own peak and store it as one 16-bit sample for C-4. Tonal voices add up sine partials into one
 * looped sample per octave, with a keymap that sends each note to its octave's sample. Noise and
 * starting phases come from generators with fixed seeds, so each run draws the same random
 * sequence.
 */
#include "song_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DRUM_RATE = 44100.0;
constexpr int NOTE_C4 = 48; // zero-based note numbers: 0 = C-0

// Numerical Recipes' LCG: the only source of noise, seeded per voice.
struct lcg {
    uint32_t state;
    double next() { // -1 .. 1
        // Unsigned arithmetic wraps at 32 bits, which is the modulus this generator relies on.
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, as the low bits of such a generator repeat quickly. 0 gives -1
        // and the largest value stays just below 1.
        return double(state >> 8) / 8388608.0 - 1.0;
    }
};

// RBJ cookbook biquads, enough for shaping noise.
struct biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs. They belong to one signal, so every sound makes its own
    // filters.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value must be moved on before the newer one overwrites it.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

enum class filter_kind { LOW, HIGH, BAND };

// hz must lie below half of rate. All coefficients are divided by a0 here, so run() needs no
// division.
biquad make_filter(filter_kind kind, double hz, double q, double rate) {
    double w = 2 * PI * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    double b0, b1, b2;
    switch (kind) {
    case filter_kind::LOW:
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
        break;
    case filter_kind::HIGH:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
        break;
    // BAND lands here; as the default it also makes sure that b0 to b2 are set on every path.
    default:
        b0 = alpha, b1 = 0, b2 = -alpha;
        break;
    }
    double a0 = 1 + alpha;
    biquad f;
    f.b0 = b0 / a0, f.b1 = b1 / a0, f.b2 = b2 / a0;
    f.a1 = -2 * c / a0, f.a2 = (1 - alpha) / a0;
    return f;
}

// Sets relative note and finetune so that `note` plays the sample at `rate`
// frames per second (with the linear table, C-4 at no offset plays 8363 Hz).
void tune(xm_sample& s, double rate, int note) {
    // For 44100 Hz at C-4 this is about 28.78 semitones, or 3684 steps of 1/128. That splits into
    // relative note 29 and finetune -28.
    double semis = 12.0 * std::log2(rate / 8363.0) - double(note - NOTE_C4);
    long total = std::lround(semis * 128.0);
    // Adding 64 picks the nearest semitone and keeps finetune within -64..63. The floor does this
    // for negative totals too, where integer division would round toward zero.
    long rel = long(std::floor(double(total + 64) / 128.0));
    s.relative_note = int8_t(rel);
    s.finetune = int8_t(total - rel * 128);
}

// The clamp comes before the cast, so a value past full scale is cut off and does not wrap round.
std::vector<int16_t> to_pcm(const std::vector<double>& v, double gain) {
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(v[i] * gain, -1.0, 1.0) * 32767.0));
    return out;
}

double peak_of(const std::vector<double>& v) {
    // Starts just above zero so that callers can divide by the result even for a silent wave.
    double p = 1e-9;
    for (double x : v) p = std::max(p, std::fabs(x));
    return p;
}

// --- drums: one-shot samples at 44.1 kHz, played at C-4 ---------------------

xm_sample drum_sample(const char* name, std::vector<double> wave) {
    xm_sample s;
    s.name = name;
    // Every drum ends up with the same peak, so factors inside its wave change the shape and not
    // the final level.
    s.data = to_pcm(wave, 0.95 / peak_of(wave));
    tune(s, DRUM_RATE, NOTE_C4);
    return s;
}

// A sine that drops from 166 Hz toward 46 Hz, with a very short tick of high noise in front. The
// tanh rounds off the peaks and thickens the sound.
std::vector<double> kick() {
    size_t n = size_t(0.42 * DRUM_RATE);
    std::vector<double> w(n);
    lcg noise{0x4B1C4u};
    biquad click = make_filter(filter_kind::HIGH, 3000, 0.7, DRUM_RATE);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / DRUM_RATE;
        double hz = 46 + 120 * std::exp(-t / 0.035);
        // The phase is summed frame by frame because hz keeps changing; sin(2 * PI * hz * t) would
        // give another pitch during the drop.
        phase += 2 * PI * hz / DRUM_RATE;
        double body = std::sin(phase) * std::exp(-t / 0.22) * std::min(1.0, t / 0.001);
        double tick = click.run(noise.next()) * std::exp(-t / 0.004) * 0.6;
        w[i] = std::tanh(1.8 * (body + tick));
    }
    return w;
}

// A falling tone under filtered noise. The noise fades more slowly than the tone, 0.09 s against
// 0.05 s, so the tail is mostly hiss.
std::vector<double> snare() {
    size_t n = size_t(0.32 * DRUM_RATE);
    std::vector<double> w(n);
    lcg noise{0x5A4Eu};
    biquad hp = make_filter(filter_kind::HIGH, 900, 0.7, DRUM_RATE);
    biquad lp = make_filter(filter_kind::LOW, 9000, 0.7, DRUM_RATE);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / DRUM_RATE;
        double hz = 190 + 60 * std::exp(-t / 0.01);
        phase += 2 * PI * hz / DRUM_RATE;
        double body = std::sin(phase) * std::exp(-t / 0.05);
        double hiss = lp.run(hp.run(noise.next())) * std::exp(-t / 0.09);
        w[i] = std::tanh(1.5 * (0.8 * body + 1.1 * hiss)) * std::min(1.0, t / 0.0005);
    }
    return w;
}

// Six detuned square waves through a band-pass, the classic drum-machine
// metal, plus high noise; decay sets closed or open.
std::vector<double> hihat(double decay, double seconds, uint32_t seed) {
    static const double freqs[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    size_t n = size_t(seconds * DRUM_RATE);
    std::vector<double> w(n);
    lcg noise{seed};
    biquad bp = make_filter(filter_kind::BAND, 9500, 1.2, DRUM_RATE);
    biquad hp = make_filter(filter_kind::HIGH, 7000, 0.7, DRUM_RATE);
    for (size_t i = 0; i < n; ++i) {
        double t = i / DRUM_RATE, metal = 0;
        // The fraction of the cycle picks +1 in the first half and -1 in the second. The factor
        // 1.7 lifts all six together: 205.3 becomes about 349 Hz.
        for (double f : freqs) metal += std::fmod(t * f * 1.7, 1.0) < 0.5 ? 1.0 : -1.0;
        double x = bp.run(metal / 6) * 1.2 + noise.next() * 0.5;
        // decay is the time in which the level falls to 37 percent, so the length must suit it:
        // the closed hat ends at exp(-0.09 / 0.028), about 0.04.
        w[i] = hp.run(x) * std::exp(-t / decay) * std::min(1.0, t / 0.0008);
    }
    return w;
}

// One noise goes through two filters and fades at two speeds: the quick part is the stroke, the
// slow part the wash after it.
std::vector<double> crash() {
    size_t n = size_t(1.8 * DRUM_RATE);
    std::vector<double> w(n);
    lcg noise{0xC4A54u};
    biquad hp = make_filter(filter_kind::HIGH, 4000, 0.6, DRUM_RATE);
    biquad bp = make_filter(filter_kind::BAND, 6500, 0.8, DRUM_RATE);
    double ring = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = i / DRUM_RATE;
        double x = noise.next();
        // The phase of a 3520 Hz tone. Multiplied by the sine at 1.41 times that, it sounds at the
        // difference and the sum, about 1443 and 8483 Hz, and not at 3520.
        ring += 2 * PI * 3520 / DRUM_RATE;
        double y =
            hp.run(x) * 0.8 + bp.run(x) * 0.6 + 0.05 * std::sin(ring) * std::sin(ring * 1.41);
        w[i] = y * (0.65 * std::exp(-t / 0.55) + 0.35 * std::exp(-t / 0.08)) *
               std::min(1.0, t / 0.002);
    }
    return w;
}

// Band-passed noise that loops, for risers: played with a pitch slide up, the
// band rises with it.
std::vector<double> noise_loop() {
    // Has no fade in or out, since make_noise loops the whole wave and leaves the fading to the
    // envelope.
    size_t n = size_t(0.5 * DRUM_RATE);
    std::vector<double> w(n);
    lcg noise{0x2153u};
    biquad bp = make_filter(filter_kind::BAND, 2500, 0.9, DRUM_RATE);
    for (size_t i = 0; i < n; ++i) w[i] = bp.run(noise.next());
    return w;
}

// --- tonal voices: band-limited additive synthesis --------------------------

struct tonal_recipe {
    int period;  // frames per cycle of the fundamental
    int cycles;  // fundamental cycles in the loop
    double head; // seconds of evolving attack before the loop
    int low_octave, high_octave;
    // With 128 cycles in the loop, a detune of 1 gives 129 in the same time, about 13 cents sharp.
    std::vector<int> layers;              // detune of each layer, in cycles per loop
    double (*amplitude)(int h, double t); // partial h at t s; constant from `head` on
    double (*ratio)(int h);               // partial frequency over the fundamental
    int partials;                         // upper bound on h
};

double harmonic(int h) {
    return h;
}

// The cutoff is a partial's number and not a frequency, so the timbre is alike in every octave.
// The level is 0.71 at the cutoff and 0.24 at twice the cutoff.
double lowpass4(int h, double cutoff) {
    double r = h / cutoff;
    return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// The cutoff falls from partial 26 to about 4 within the head, so the note starts bright and turns
// dull. Even partials are weaker, and the fundamental gets an extra 0.6.
double bass_amp(int h, double t) {
    t = std::min(t, 0.25);
    double cutoff = 4.0 + 22.0 * std::exp(-t / 0.05);
    double shape = (h % 2 ? 1.0 : 0.55) / h + (h == 1 ? 0.6 : 0.0);
    return shape * lowpass4(h, cutoff);
}

// Ignores the time, which suits a recipe with no head: the whole sample is loop.
double pad_amp(int h, double) {
    return lowpass4(h, 7.0) / h;
}
double strings_amp(int h, double) {
    return lowpass4(h, 13.0) / h;
}

double lead_amp(int h, double t) {
    t = std::min(t, 0.15);
    double cutoff = 10.0 + 16.0 * std::exp(-t / 0.06);
    return (h % 2 ? 1.0 : 0.45) / h * lowpass4(h, cutoff);
}

double pluck_amp(int h, double t) {
    t = std::min(t, 0.3);
    double cutoff = 3.0 + 26.0 * std::exp(-t / 0.045);
    return (h % 2 ? 1.0 : 0.2) / h * lowpass4(h, cutoff);
}

// A glassy bell: a few inharmonic partials, the high ones dying first.
const double BELL_RATIOS[] = {1.0, 2.0, 3.0, 4.2, 5.4, 6.8};
// The three bell tables are read at h - 1, so each needs as many entries as the bell recipe has
// partials.
const double BELL_LEVELS[] = {1.0, 0.45, 0.22, 0.3, 0.12, 0.08};
const double BELL_DECAYS[] = {1.4, 0.6, 0.4, 0.22, 0.14, 0.09};
double bell_ratio(int h) {
    return BELL_RATIOS[h - 1];
}
double bell_amp(int h, double t) {
    t = std::min(t, 0.6);
    // After 0.6 s the first partial is still at 0.65 of its level and the sixth near 0.001, so the
    // loop is close to a pure tone.
    return BELL_LEVELS[h - 1] * std::exp(-t / BELL_DECAYS[h - 1]);
}

constexpr double CEILING_HZ = 14000.0; // no partial above this at the top of a sample's octave

// Renders the head and the loop as one unbroken run for the C of the octave. The loop is the last
// period * cycles frames.
std::vector<double> tonal_wave(const tonal_recipe& recipe, int octave, uint32_t seed) {
    // A-4 is note 57, so octave 4 gives 2 to the power -0.75 times 440, about 261.6 Hz.
    double f0 = 440.0 * std::pow(2.0, (12.0 * octave - 57.0) / 12.0); // C of the octave
    // Chosen so that one cycle takes exactly `period` frames: 64 frames at 261.6 Hz need about
    // 16744 Hz.
    double rate = f0 * recipe.period;
    double top = std::pow(2.0, 11.0 / 12.0);
    int loop = recipe.period * recipe.cycles;
    int head = int(std::lround(recipe.head * rate));
    std::vector<double> w(size_t(head + loop), 0.0);
    lcg phases{seed};
    for (int d : recipe.layers) {
        // Each layer keeps its partials in step (the wave keeps its shape and
        // its low crest); the layers start at unrelated points of the cycle.
        double shift = (phases.next() + 1.0) * PI;
        for (int h = 1; h <= recipe.partials; ++h) {
            // Whole cycles per loop keep every partial seamless at the loop point.
            double per_loop = std::round(recipe.ratio(h) * (recipe.cycles + d));
            // A bell partial at ratio 4.2 over 64 cycles is 268.8, rounded to 269; over the 4096
            // frames of the loop that is about 0.066.
            double step = per_loop / loop; // cycles per frame
            // Half a cycle per frame is the limit for any sample. A bass partial 58 would be 58 /
            // 128 = 0.453, so 57 is the most it can have. Leaving the loop, not just skipping h,
            // relies on ratios that rise with h.
            if (step >= 0.45 || step * rate * top > CEILING_HZ) break;
            double phase = h * shift;
            for (int n = 0; n < head + loop; ++n) {
                // The time stands still once the head is over, so the levels at the loop's end
                // match those at its start.
                double t = std::min(n, head) / rate;
                w[size_t(n)] += recipe.amplitude(h, t) * std::sin(2 * PI * step * n + phase);
            }
        }
    }
    return w;
}

void tonal_instrument(const tonal_recipe& recipe, uint32_t seed, xm_instrument& ins) {
    std::vector<std::vector<double>> waves;
    double peak = 1e-9;
    for (int o = recipe.low_octave; o <= recipe.high_octave; ++o) {
        waves.push_back(tonal_wave(recipe, o, seed + uint32_t(o)));
        peak = std::max(peak, peak_of(waves.back()));
    }
    // One gain for all octaves keeps the voice even across its range.
    ins.keymap.assign(96, 0);
    for (int o = recipe.low_octave; o <= recipe.high_octave; ++o) {
        const std::vector<double>& w = waves[size_t(o - recipe.low_octave)];
        double f0 = 440.0 * std::pow(2.0, (12.0 * o - 57.0) / 12.0);
        xm_sample s;
        s.name = ins.name + " o" + std::to_string(o);
        s.data = to_pcm(w, 0.95 / peak);
        int loop = recipe.period * recipe.cycles;
        s.loop_type = XM_LOOP_FORWARD;
        // The loop is the tail of the wave: for the bass in octave 2, 2093 frames of head come
        // first and the last 128 repeat.
        s.loop_start = uint32_t(w.size()) - uint32_t(loop);
        s.loop_length = uint32_t(loop);
        tune(s, f0 * recipe.period, 12 * o);
        ins.samples.push_back(std::move(s));
    }
    int last = int(ins.samples.size()) - 1;
    // Notes outside the range use the nearest sample. With octaves 3 to 6, note 84 gives 7 - 3 =
    // 4, clamped to 3, the last one.
    for (int note = 0; note < 96; ++note)
        ins.keymap[size_t(note)] = uint8_t(std::clamp(note / 12 - recipe.low_octave, 0, last));
}

// sustain is the index of a point, counted from 0, and not a time. -1 means that the envelope runs
// on to its end while the key is held.
xm_envelope envelope(std::vector<xm_envelope_point> points, int sustain = -1) {
    xm_envelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    return e;
}

struct voice {
    const char* name;
    void (*make)(xm_instrument&);
};

// Like the other one-shot drums it needs no envelope, since the wave itself fades.
void make_kick(xm_instrument& i) {
    i.samples.push_back(drum_sample("kick", kick()));
}
void make_snare(xm_instrument& i) {
    i.samples.push_back(drum_sample("snare", snare()));
}
void make_hat(xm_instrument& i) {
    i.samples.push_back(drum_sample("hat", hihat(0.028, 0.09, 0x4A7u)));
}
void make_openhat(xm_instrument& i) {
    i.samples.push_back(drum_sample("openhat", hihat(0.22, 0.6, 0x0BE2u)));
}
void make_crash(xm_instrument& i) {
    i.samples.push_back(drum_sample("crash", crash()));
}
void make_noise(xm_instrument& i) {
    xm_sample s = drum_sample("noise", noise_loop());
    s.loop_type = XM_LOOP_FORWARD;
    s.loop_start = 0;
    s.loop_length = uint32_t(s.data.size());
    i.samples.push_back(std::move(s));
    // Holds at the second point until the key is released, then falls to zero. Without this the
    // loop would sound on.
    i.volume_envelope = envelope({{0, 64}, {2, 64}, {12, 0}}, 1);
    i.fadeout = 0x200;
}

void make_bass(xm_instrument& i) {
    tonal_instrument({128, 1, 0.25, 1, 3, {0}, bass_amp, harmonic, 64}, 0xBA55u, i);
    i.volume_envelope = envelope({{0, 64}, {6, 54}, {30, 46}, {34, 0}}, 2);
    i.fadeout = 0x400;
}
void make_pad(xm_instrument& i) {
    // The three detuned layers drift against each other and meet again after one loop, 8192 frames
    // or about 2 seconds at C-2, so the slow beating is part of the loop.
    tonal_instrument({64, 128, 0.0, 2, 5, {0, 1, -1}, pad_amp, harmonic, 32}, 0x9ADu, i);
    // Starts above zero, so a chord change dips instead of gapping.
    i.volume_envelope = envelope({{0, 24}, {12, 64}, {40, 56}, {80, 0}}, 2);
    i.fadeout = 0x100;
}
void make_strings(xm_instrument& i) {
    tonal_instrument({64, 128, 0.0, 3, 5, {0, 1, -2}, strings_amp, harmonic, 32}, 0x5781u, i);
    i.volume_envelope = envelope({{0, 16}, {24, 60}, {45, 56}, {95, 0}}, 2);
    i.fadeout = 0x100;
    // The instrument's own vibrato grows in over the sweep, so short notes stay nearly straight.
    i.vibrato_sweep = 40, i.vibrato_depth = 2, i.vibrato_rate = 6;
}
void make_lead(xm_instrument& i) {
    // The head of 0.15 s equals the time at which lead_amp stops changing; keep the two in step.
    // The same holds for the bass, the pluck and the bell.
    tonal_instrument({64, 128, 0.15, 3, 6, {0, 1}, lead_amp, harmonic, 32}, 0x1EADu, i);
    i.volume_envelope = envelope({{0, 0}, {2, 64}, {14, 52}, {22, 0}}, 2);
    i.fadeout = 0x300;
    i.vibrato_sweep = 24, i.vibrato_depth = 3, i.vibrato_rate = 9;
}
void make_pluck(xm_instrument& i) {
    tonal_instrument({64, 1, 0.3, 3, 6, {0}, pluck_amp, harmonic, 32}, 0x9Cu, i);
    // No sustain point, so the sound dies away even under a held key.
    i.volume_envelope = envelope({{0, 64}, {4, 42}, {14, 22}, {40, 6}, {80, 0}});
    i.fadeout = 0x400;
}
void make_bell(xm_instrument& i) {
    // The 64 cycles leave room for ratios that are not whole: 4.2 becomes 269 / 64, about 4.203,
    // where a single cycle would round it to 4.
    tonal_instrument({64, 64, 0.6, 4, 6, {0}, bell_amp, bell_ratio, 6}, 0xBE11u, i);
    i.volume_envelope = envelope({{0, 64}, {10, 44}, {50, 18}, {120, 0}});
    i.fadeout = 0x300;
}

// These names are what song_synth accepts, and song_synth_voices lists them in this order.
const voice VOICES[] = {
    {"kick", make_kick},       {"snare", make_snare}, {"hat", make_hat},
    {"openhat", make_openhat}, {"crash", make_crash}, {"noise", make_noise},
    {"bass", make_bass},       {"pad", make_pad},     {"strings", make_strings},
    {"lead", make_lead},       {"pluck", make_pluck}, {"bell", make_bell},
};

} // namespace

// The name is set before the voice is made because tonal_instrument reads it. An unknown name
// returns 0 and leaves out as it was.
int song_synth(const std::string& name, xm_instrument& out) {
    for (const voice& v : VOICES) {
        if (name != v.name) continue;
        out = xm_instrument{};
        out.name = name;
        v.make(out);
        return 1;
    }
    return 0;
}

std::vector<std::string> song_synth_voices() {
    std::vector<std::string> names;
    for (const voice& v : VOICES) names.push_back(v.name);
    return names;
}
