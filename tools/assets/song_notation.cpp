/*
 * Turns the text of song files into an XM module's settings, patterns and order list, plus a list
 * of instrument definitions. The text is first cut into blocks, one per directive, which are then
 * handled in passes by kind: settings, channels and instruments, then hits, tracks, patterns and
 * orders. The order of passes matters because each one looks up names that earlier ones stored.
 * One song_parser holds these tables and writes straight into the caller's score. The first error
 * throws a parse_error, which song_parse turns into a message and a return of 0.
 */
#include "song_notation.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace {

// A source position for messages. It points at the name inside the caller's song_source_file, so
// it is valid only as long as that vector stays alive and unchanged.
struct where {
    const std::string* file;
    int line;
};

struct parse_error {
    std::string text;
};

// Does not return, so callers can use an iterator right after testing it, and channel() can end
// without a return value.
[[noreturn]] void fail(const where& at, const std::string& why) {
    throw parse_error{*at.file + ":" + std::to_string(at.line) + ": " + why};
}

// One directive and the lines that continue it. The body stays uncut because tracks and patterns
// split it differently, by tokens() and words().
struct block {
    where at;
    std::vector<std::string> head; // the directive's words
    // Each line keeps its own position, so an error deep in a long track names that line and not
    // the directive's.
    std::vector<std::pair<where, std::string>> body;
};

const std::set<std::string> directives = {"song",     "speed",   "bpm",        "rows",
                                          "channels", "restart", "instrument", "hit",
                                          "track",    "pattern", "order"};

// Keeps names free of the characters that cells and pattern items use as operators, such as '+',
// '-', '>', '@', ',' and '*'. The cast is needed because isalnum is undefined for negative char
// values.
bool is_name(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

int to_int(const where& at, const std::string& s, int lo, int hi, const char* what) {
    // At most six digits keep v below 1000000, so the sum cannot overflow an int. An empty text
    // fails here too, which is how a 'v' or '>' with no number after it is caught.
    if (s.empty() || s.size() > 6) fail(at, std::string("bad ") + what + " '" + s + "'");
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            fail(at, std::string("bad ") + what + " '" + s + "'");
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        fail(at, std::string(what) + " " + s + " outside " + std::to_string(lo) + ".." +
                     std::to_string(hi));
    return v;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// key=value options after a directive's name.
std::map<std::string, std::string> options(const where& at, const std::vector<std::string>& w,
                                           size_t from, const std::set<std::string>& allowed) {
    std::map<std::string, std::string> o;
    for (size_t i = from; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos || eq == 0) fail(at, "expected key=value, got '" + w[i] + "'");
        std::string key = w[i].substr(0, eq);
        if (!allowed.count(key)) fail(at, "unknown option '" + key + "'");
        // A key given twice keeps its last value. An empty value is stored as it is, so "vol="
        // fails later in to_int.
        o[key] = w[i].substr(eq + 1);
    }
    return o;
}

// Note names as the tracker shows them: C-4, C#4. Returns 1..96 (C-0..B-7).
int parse_note(const std::string& s, size_t& i) {
    // On failure i is left alone, so cell() can go on to try the same text as a hit.
    if (i + 3 > s.size()) return 0;
    // Semitones above C. Octaves begin at C, so A and B are the highest steps, not the lowest.
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    char l = s[i], acc = s[i + 1], oct = s[i + 2];
    if (l < 'A' || l > 'G' || (acc != '-' && acc != '#') || oct < '0' || oct > '7') return 0;
    // C#4 gives 0 + 1 + 48 = 49, returned as 50. E# is accepted and equals F.
    int n = steps[l - 'A'] + (acc == '#' ? 1 : 0) + 12 * (oct - '0');
    // B#7 is the one spelling that gets this far and is too high: 11 + 1 + 84 = 96.
    if (n > 95) return 0;
    i += 3;
    // Counting from 1 leaves 0 free to mean "no note here".
    return n + 1;
}

struct hit_def {
    int note;
    int instrument;
};

// The name tables of one parse, with references to the caller's score. The tables are not cleared
// between runs, so a parser serves for one call of run().
struct song_parser {
    song_parser(xm_module& module, std::vector<song_instrument_def>& defs)
        : m(module), instruments(defs) {}

    std::vector<block> blocks;
    xm_module& m;
    std::vector<song_instrument_def>& instruments;
    // Starting at 1 leaves 0 for cells that name no instrument.
    std::map<std::string, int> instrument_index; // 1-based
    std::map<std::string, hit_def> hits;
    // A name's position here is its column in every pattern.
    std::vector<std::string> channel_names;
    // A parsed track, with groups and repeats already written out. Both tables are indexed by row,
    // then column, and have the same shape.
    struct track {
        int width = 1;
        std::vector<std::vector<xm_cell>> rows;
        // True for written notes only. Hits, key-offs and empty cells stay false, so a pattern's
        // transposing and instrument changes pass the drums by.
        std::vector<std::vector<bool>> transposable;
    };
    std::map<std::string, track> tracks;
    // What one pattern item asks for. It is stored under the leftmost channel that the track
    // fills.
    struct assign {
        std::string track;
        int transpose = 0, delay = 0;
        std::vector<int> instruments; // replace those of the track's notes, per column
    };
    // The assignments are kept beside the built patterns so that like= can copy them and change
    // single channels.
    std::map<std::string, std::map<int, assign>> patterns; // name -> channel -> track
    std::map<std::string, int> pattern_index;
    // One length for all patterns. Every header is read before any track, so the last "rows" in
    // the files holds for the whole song.
    int rows = 64;
    // Whether the restart lies inside the order list is known only at the end of run(), so its
    // position is kept for that message.
    bool have_restart = false;
    where restart_at{};

    int channel(const where& at, const std::string& name) {
        for (size_t i = 0; i < channel_names.size(); ++i)
            if (channel_names[i] == name) return int(i);
        fail(at, "unknown channel '" + name + "'");
    }

    int instrument(const where& at, const std::string& name) {
        auto it = instrument_index.find(name);
        if (it == instrument_index.end()) fail(at, "unknown instrument '" + name + "'");
        return it->second;
    }

    // "a" for every column, or "a,b,c" one per column.
    std::vector<int> instrument_list(const where& at, const std::string& names, int width) {
        std::vector<int> list;
        // Running while p <= size gives one more round after a trailing comma: "a," yields "a" and
        // "", and the empty name fails as unknown.
        for (size_t p = 0, q; p <= names.size(); p = q + 1) {
            q = names.find(',', p);
            if (q == std::string::npos) q = names.size();
            list.push_back(instrument(at, names.substr(p, q - p)));
        }
        if (list.size() == 1) list.assign(size_t(width), list[0]);
        if (int(list.size()) != width)
            fail(at, "instrument list '" + names + "' does not match the width " +
                         std::to_string(width));
        return list;
    }

    // The blocks carry over from file to file, so a continuing line at the top of one file belongs
    // to the last block of the file before.
    void split(const std::vector<song_source_file>& files) {
        for (const song_source_file& f : files) {
            std::istringstream in(f.text);
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                where at{&f.name, n};
                // '#' opens a comment only as the start of a word: C#4 is a note.
                for (size_t i = 0; i < line.size(); ++i)
                    if (line[i] == '#' &&
                        (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                        line.erase(i);
                        break;
                    }
                std::vector<std::string> w = words(line);
                if (w.empty()) continue;
                // A directive counts only in the first column. Indented, the same word is body
                // text.
                if (directives.count(w[0]) && !std::isspace(static_cast<unsigned char>(line[0]))) {
                    blocks.push_back({at, w, {}});
                } else {
                    // Only tracks and patterns have bodies, so every other directive must fit on
                    // one line. The test for empty comes first because back() needs an element.
                    if (blocks.empty() ||
                        (blocks.back().head[0] != "track" && blocks.back().head[0] != "pattern"))
                        fail(at, "text outside a track or pattern: '" + w[0] + "'");
                    blocks.back().body.push_back({at, line});
                }
            }
        }
    }

    // Takes the directives that stand on their own. A repeated setting replaces the earlier one,
    // while a second "channels" or a reused instrument name is refused.
    void header(const block& b) {
        const std::vector<std::string>& w = b.head;
        const where& at = b.at;
        // n counts the directive itself, so need(2) asks for exactly one value.
        auto need = [&](size_t n) {
            if (w.size() != n) fail(at, "'" + w[0] + "' takes " + std::to_string(n - 1) + " value");
        };
        if (w[0] == "song") {
            std::string name;
            // Words are joined by single spaces, so wider gaps in the source shrink to one before
            // the length is checked.
            for (size_t i = 1; i < w.size(); ++i) name += (i > 1 ? " " : "") + w[i];
            if (name.size() > 20) fail(at, "song name longer than 20 characters");
            m.name = name;
        } else if (w[0] == "speed") {
            // The comma runs need() first, so w[1] is read only when it exists. The settings below
            // rely on the same order.
            need(2), m.speed = to_int(at, w[1], 1, 31, "speed");
        } else if (w[0] == "bpm") {
            need(2), m.bpm = to_int(at, w[1], 32, 255, "bpm");
        } else if (w[0] == "rows") {
            need(2), rows = to_int(at, w[1], 1, 256, "rows");
        } else if (w[0] == "restart") {
            // Only a rough range. run() compares the value with the real number of orders once
            // they are all read.
            need(2), m.restart = to_int(at, w[1], 0, 255, "restart");
            have_restart = true, restart_at = at;
        } else if (w[0] == "channels") {
            if (!channel_names.empty()) fail(at, "channels given twice");
            for (size_t i = 1; i < w.size(); ++i) {
                if (!is_name(w[i])) fail(at, "bad channel name '" + w[i] + "'");
                for (const std::string& c : channel_names)
                    if (c == w[i]) fail(at, "channel '" + w[i] + "' named twice");
                channel_names.push_back(w[i]);
            }
            // A "channels" line without names skips the loop and fails here with a count of zero.
            if (channel_names.size() < 2 || channel_names.size() > 32 || channel_names.size() % 2)
                fail(at, "an even number of channels, 2 to 32, is needed");
            m.channels = int(channel_names.size());
        } else if (w[0] == "instrument") {
            if (w.size() < 2 || !is_name(w[1])) fail(at, "instrument needs a name");
            if (instrument_index.count(w[1])) fail(at, "instrument '" + w[1] + "' defined twice");
            auto o = options(at, w, 2, {"voice", "vol", "pan"});
            song_instrument_def d;
            d.name = w[1];
            // Without voice= the instrument's own name is the voice: "instrument kick" asks for
            // the voice "kick". Whether such a voice exists is not checked here.
            d.voice = o.count("voice") ? o["voice"] : w[1];
            if (o.count("vol")) d.volume = to_int(at, o["vol"], 0, 64, "vol");
            if (o.count("pan")) d.panning = to_int(at, o["pan"], 0, 255, "pan");
            instruments.push_back(d);
            // The limit also keeps every index within the uint8_t that cells are given.
            if (instruments.size() > 128) fail(at, "more than 128 instruments");
            // Read after the push, so the first instrument gets 1.
            instrument_index[d.name] = int(instruments.size());
        }
    }

    void hit(const block& b) {
        const std::vector<std::string>& w = b.head;
        if (w.size() != 4) fail(b.at, "hit takes a symbol, a note and an instrument");
        // Symbols of capitals alone cannot be taken for notes, whose second character is '-' or
        // '#'. The lower-case 'v' of a volume also ends them cleanly, as in "Kv20".
        for (char c : w[1])
            if (!std::isupper(static_cast<unsigned char>(c)))
                fail(b.at, "hit symbols are capital letters: '" + w[1] + "'");
        if (w[1].size() > 2) fail(b.at, "hit symbols have one or two letters");
        size_t i = 0;
        int note = parse_note(w[2], i);
        // i must have reached the end, so "C-4x" is refused and not read as C-4.
        if (!note || i != w[2].size()) fail(b.at, "bad note '" + w[2] + "'");
        // Needs the instruments from the header pass. A symbol defined again replaces the earlier
        // one.
        hits[w[1]] = {note, instrument(b.at, w[3])};
    }

    // One cell of one channel: note or hit, then volume and effect.
    xm_cell cell(const where& at, const std::string& s, int default_instrument,
                 bool& transposable) {
        xm_cell c;
        // An output for the caller, true only on the path of a written note.
        transposable = false;
        size_t i = 0;
        // Only a '.' on its own is empty; ".v20" matches nothing below and fails at the end.
        // Reading s[0] next relies on the caller having refused empty text.
        if (s == ".") return c;
        if (s[0] == '^') {
            c.note = XM_NOTE_OFF;
            i = 1;
        } else if (int n = parse_note(s, i)) {
            // Notes are tried before hits because both start with a capital: "C-4" must not end up
            // as a search for hit C.
            c.note = uint8_t(n);
            c.instrument = uint8_t(default_instrument);
            transposable = true;
            if (i < s.size() && s[i] == '@') {
                size_t j = ++i;
                while (i < s.size() &&
                       (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                    ++i;
                c.instrument = uint8_t(instrument(at, s.substr(j, i - j)));
            }
        } else if (std::isupper(static_cast<unsigned char>(s[0]))) {
            while (i < s.size() && std::isupper(static_cast<unsigned char>(s[i]))) ++i;
            // The whole run of capitals must be one known symbol, so "KS" is not read as K
            // followed by S.
            auto h = hits.find(s.substr(0, i));
            if (h == hits.end()) fail(at, "unknown hit or bad note '" + s + "'");
            c.note = uint8_t(h->second.note);
            c.instrument = uint8_t(h->second.instrument);
        }
        if (i < s.size() && s[i] == 'v') {
            size_t j = ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            // The XM volume column sets the volume with 0x10 to 0x50: v0 is 0x10, distinct from an
            // empty column, and v40 is 0x38.
            c.volume = uint8_t(0x10 + to_int(at, s.substr(j, i - j), 0, 64, "volume"));
        }
        if (i < s.size() && s[i] == ':') {
            // Exactly three characters must follow the ':', which makes the effect the last part
            // of a cell and keeps the reads below within the text.
            if (i + 4 != s.size()) fail(at, "effect needs a letter or digit and two hex digits");
            // Digits give 0 to 9 and letters count on from 10, so ":A04" becomes effect 10 with
            // parameter 4.
            char e = s[i + 1];
            if (std::isdigit(static_cast<unsigned char>(e)))
                c.effect = uint8_t(e - '0');
            else if (e >= 'A' && e <= 'Z')
                c.effect = uint8_t(10 + e - 'A');
            else
                fail(at, "bad effect in '" + s + "'");
            std::string hex = s.substr(i + 2, 2);
            for (char h : hex)
                if (!std::isxdigit(static_cast<unsigned char>(h)))
                    fail(at, "bad effect value in '" + s + "'");
            // Both digits have been checked, so stoi cannot throw here; its exception would not be
            // caught by song_parse.
            c.param = uint8_t(std::stoi(hex, nullptr, 16));
            i = s.size();
        }
        if (i != s.size()) fail(at, "cannot read cell '" + s + "'");
        return c;
    }

    // Splits a body line into tokens; parentheses stand alone.
    static std::vector<std::string> tokens(const std::string& line) {
        std::vector<std::string> t;
        std::string cur;
        auto flush = [&] {
            if (!cur.empty()) t.push_back(cur), cur.clear();
        };
        for (char c : line) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                flush();
            } else if (c == '(') {
                flush(), t.push_back("(");
            } else if (c == ')') {
                // Unlike '(', the ')' stays in cur, so that a count written against it joins the
                // same token: "(K .)*2" gives "(", "K", "." and ")*2".
                flush(), cur = ")";
            } else {
                cur += c;
            }
        }
        flush();
        return t;
    }

    // Returns the count and cuts it off tok in place: "K*4" returns 4 and leaves "K". A text of
    // only "*4" leaves an empty tok for the caller to refuse.
    static int repeat_of(const where& at, std::string& tok) {
        size_t star = tok.find('*');
        if (star == std::string::npos) return 1;
        int n = to_int(at, tok.substr(star + 1), 1, 256, "repeat count");
        tok.erase(star);
        return n;
    }

    void track_block(const block& b) {
        const std::vector<std::string>& w = b.head;
        if (w.size() < 2 || !is_name(w[1])) fail(b.at, "track needs a name");
        if (tracks.count(w[1])) fail(b.at, "track '" + w[1] + "' defined twice");
        auto o = options(b.at, w, 2, {"ins", "width"});
        track t;
        if (o.count("width")) t.width = to_int(b.at, o["width"], 1, 32, "width");
        // Without ins= each column gets 0, so its notes carry no instrument unless they name one
        // with '@'.
        std::vector<int> ins = o.count("ins") ? instrument_list(b.at, o["ins"], t.width)
                                              : std::vector<int>(size_t(t.width), 0);

        // Groups nest; each level collects its rows until its ')'.
        struct level {
            std::vector<std::vector<xm_cell>> rows;
            std::vector<std::vector<bool>> tr;
            where at;
        };
        // stack[0] collects the track itself, and each '(' puts a level on top of it.
        std::vector<level> stack(1);
        for (const auto& [at, line] : b.body) {
            for (std::string tok : tokens(line)) {
                if (tok == "|") continue;
                if (tok == "(") {
                    stack.push_back({{}, {}, at});
                    continue;
                }
                // The count comes off first, so that ")*2" compares equal to ")" below.
                int times = repeat_of(at, tok);
                if (tok == ")") {
                    if (stack.size() < 2) fail(at, "')' without '('");
                    level inner = std::move(stack.back());
                    stack.pop_back();
                    // The closed group is added to the level around it, so counts multiply: "( ( K
                    // . )*2 S )*3" gives (2 * 2 + 1) * 3 = 15 rows.
                    for (int k = 0; k < times; ++k) {
                        stack.back().rows.insert(stack.back().rows.end(), inner.rows.begin(),
                                                 inner.rows.end());
                        stack.back().tr.insert(stack.back().tr.end(), inner.tr.begin(),
                                               inner.tr.end());
                    }
                    continue;
                }
                if (tok.empty()) fail(at, "empty cell");
                std::vector<std::string> parts;
                for (size_t p = 0, q; p <= tok.size(); p = q + 1) {
                    q = tok.find('+', p);
                    if (q == std::string::npos) q = tok.size();
                    parts.push_back(tok.substr(p, q - p));
                }
                // Only '.' and '^' spread over the columns. A lone "C-4" in a track of width 3
                // fails the next check.
                if (parts.size() == 1 && (tok == "." || tok == "^"))
                    parts.assign(size_t(t.width), tok);
                if (int(parts.size()) != t.width)
                    fail(at, "'" + tok + "' has " + std::to_string(parts.size()) +
                                 " cells for a track of width " + std::to_string(t.width));
                std::vector<xm_cell> row;
                std::vector<bool> tr;
                for (size_t k = 0; k < parts.size(); ++k) {
                    const std::string& p = parts[k];
                    if (p.empty()) fail(at, "empty cell in '" + tok + "'");
                    bool can = false;
                    // Each column has its own default instrument, taken from the ins= list.
                    row.push_back(cell(at, p, ins[k], can));
                    tr.push_back(can);
                }
                for (int k = 0; k < times; ++k)
                    stack.back().rows.push_back(row), stack.back().tr.push_back(tr);
            }
        }
        if (stack.size() != 1) fail(stack.back().at, "'(' without ')'");
        t.rows = std::move(stack[0].rows);
        t.transposable = std::move(stack[0].tr);
        // build() takes a remainder by the row count, so a track must have at least one row.
        if (t.rows.empty()) fail(b.at, "track '" + w[1] + "' has no rows");
        if (int(t.rows.size()) > rows)
            fail(b.at, "track '" + w[1] + "' has " + std::to_string(t.rows.size()) +
                           " rows, more than a pattern's " + std::to_string(rows));
        tracks[w[1]] = std::move(t);
    }

    // Items from the directive's line and from its body form one list, applied from left to right,
    // so a later item replaces an earlier one for the same channel.
    void pattern_block(const block& b) {
        const std::vector<std::string>& w = b.head;
        if (w.size() < 2 || !is_name(w[1])) fail(b.at, "pattern needs a name");
        if (patterns.count(w[1])) fail(b.at, "pattern '" + w[1] + "' defined twice");
        std::map<int, assign> chans;
        std::vector<std::pair<where, std::string>> items;
        for (size_t i = 2; i < w.size(); ++i) items.push_back({b.at, w[i]});
        for (const auto& [at, line] : b.body)
            for (const std::string& s : words(line)) items.push_back({at, s});
        for (const auto& [at, item] : items) {
            size_t eq = item.find('=');
            if (eq == std::string::npos || eq == 0)
                fail(at, "expected channel=track, got '" + item + "'");
            std::string key = item.substr(0, eq), value = item.substr(eq + 1);
            if (key == "like") {
                // Patterns are read in block order and stored when finished, so like= finds only
                // those that stand before this one.
                auto it = patterns.find(value);
                if (it == patterns.end()) fail(at, "unknown pattern '" + value + "'");
                for (const auto& [c, a] : it->second) chans[c] = a;
                continue;
            }
            int c = channel(at, key);
            // Also removes an assignment that like= brought in.
            if (value == "-") {
                chans.erase(c);
                continue;
            }
            assign a;
            size_t i = 0;
            // The track's name ends at the first operator: "bassA-12>2" is track bassA, 12
            // semitones down, 2 rows late.
            while (i < value.size() && value[i] != '+' && value[i] != '-' && value[i] != '>' &&
                   value[i] != '@')
                ++i;
            a.track = value.substr(0, i);
            auto t = tracks.find(a.track);
            if (t == tracks.end()) fail(at, "unknown track '" + a.track + "'");
            while (i < value.size()) {
                // Operators may come in any order and may repeat. Transpositions add up, while the
                // last delay and the last '@' win.
                char op = value[i++];
                size_t j = i;
                if (op == '@') {
                    while (i < value.size() && value[i] != '+' && value[i] != '-' &&
                           value[i] != '>')
                        ++i;
                    a.instruments = instrument_list(at, value.substr(j, i - j), t->second.width);
                    continue;
                }
                while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
                int n = to_int(at, value.substr(j, i - j), 0, 96, "offset");
                if (op == '+')
                    a.transpose += n;
                else if (op == '-')
                    a.transpose -= n;
                else
                    a.delay = n;
            }
            // On 8 channels a track of width 3 placed at column 6 would need 6 + 3 = 9. This check
            // keeps the column indexes below and in build() in range.
            if (c + t->second.width > int(channel_names.size()))
                fail(at,
                     "track '" + a.track + "' is wider than the channels left from '" + key + "'");
            chans[c] = a;
        }
        // A wide track must not overlap the channel of another assignment.
        std::vector<int> used(channel_names.size(), 0);
        // Done after all items, so only the final layout counts. A track of width 3 at column 2
        // fills 2, 3 and 4, and another at 3 is an error.
        for (const auto& [c, a] : chans)
            for (int k = 0; k < tracks[a.track].width; ++k)
                if (used[size_t(c + k)]++)
                    fail(b.at, "channel '" + channel_names[size_t(c + k)] + "' filled twice");
        patterns[w[1]] = chans;
        // Taken before the push, so it is the place the new pattern is about to get.
        pattern_index[w[1]] = int(m.patterns.size());
        m.patterns.push_back(build(b.at, chans));
    }

    xm_pattern build(const where& at, const std::map<int, assign>& chans) {
        xm_pattern p;
        p.rows = rows;
        // Cells lie row by row. Channels without an assignment keep these empty cells.
        p.cells.assign(size_t(rows) * channel_names.size(), xm_cell{});
        for (const auto& [c, a] : chans) {
            const track& t = tracks[a.track];
            int len = int(t.rows.size());
            for (int r = 0; r < rows; ++r) {
                // In C++ the remainder of a negative number is negative, hence the second step.
                // With 16 rows and a delay of 3, row 0 gives -3, then 13: the track wraps round,
                // and its own row 0 falls on row 3.
                int src = ((r - a.delay) % len + len) % len;
                for (int k = 0; k < t.width; ++k) {
                    xm_cell cell = t.rows[size_t(src)][size_t(k)];
                    bool is_note = t.transposable[size_t(src)][size_t(k)];
                    if (is_note && !a.instruments.empty())
                        cell.instrument = uint8_t(a.instruments[size_t(k)]);
                    if (is_note && a.transpose) {
                        // Computed as an int and checked before the cast, so it cannot wrap. C-4
                        // is 49, and 12 down gives 37, which is C-3.
                        int n = cell.note + a.transpose;
                        if (n < XM_NOTE_C0 || n > XM_NOTE_LAST)
                            fail(at, "track '" + a.track + "' transposed out of range");
                        cell.note = uint8_t(n);
                    }
                    p.cells[size_t(r) * channel_names.size() + size_t(c + k)] = cell;
                }
            }
        }
        return p;
    }

    // Several order lines add to one list, in the order in which they stand.
    void order_block(const block& b) {
        for (size_t i = 1; i < b.head.size(); ++i) {
            std::string name = b.head[i];
            int times = repeat_of(b.at, name);
            auto it = pattern_index.find(name);
            if (it == pattern_index.end()) fail(b.at, "unknown pattern '" + name + "'");
            for (int k = 0; k < times; ++k) m.orders.push_back(uint8_t(it->second));
        }
        if (m.orders.size() > 256) fail(b.at, "more than 256 orders");
    }

    // Within a pass the blocks keep their file order, which sets the numbers of instruments and
    // patterns and the sequence of orders.
    void run(const std::vector<song_source_file>& files) {
        split(files);
        // Settings, channels and instruments first, wherever they stand, so
        // the other blocks may come in any file order.
        for (const block& b : blocks)
            if (b.head[0] != "hit" && b.head[0] != "track" && b.head[0] != "pattern" &&
                b.head[0] != "order")
                header(b);
        // There is no line to blame, so the message is thrown without fail().
        if (channel_names.empty()) throw parse_error{"song: no channels given"};
        for (const block& b : blocks)
            if (b.head[0] == "hit") hit(b);
        for (const block& b : blocks)
            if (b.head[0] == "track") track_block(b);
        for (const block& b : blocks)
            if (b.head[0] == "pattern") pattern_block(b);
        // Must come before the orders, which store a pattern's index in a uint8_t.
        if (m.patterns.size() > 256) throw parse_error{"song: more than 256 patterns"};
        for (const block& b : blocks)
            if (b.head[0] == "order") order_block(b);
        if (m.orders.empty()) throw parse_error{"song: no order list"};
        if (have_restart && size_t(m.restart) >= m.orders.size())
            fail(restart_at, "restart beyond the order list");
    }
};

} // namespace

// The score is reset first, so nothing of an earlier song remains. After a failure it holds
// whatever was read before the error; error is written only then.
int song_parse(const std::vector<song_source_file>& files, song_score& out, std::string& error) {
    out = song_score{};
    out.module.channels = 0;
    song_parser p(out.module, out.instruments);
    try {
        p.run(files);
    } catch (const parse_error& e) {
        error = e.text;
        return 0;
    }
    return 1;
}
