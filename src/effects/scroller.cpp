#include "effects/scroller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/mem.h"
#include "effects/effect.h"
#include "image/font.h"
#include "vfs/vfs.h"

namespace {

// The count is kept in tenths of a pixel: the rate 0.7 and the step 0.8 are
// then whole numbers, so the same ticks reach the same strip however they
// are split into passes (floats hold every whole number the count reaches).
constexpr float COUNT_RATE = 7.0f;   // counted down per clock tick
constexpr float SHIFT_STEP = 8.0f;   // counted between two moves of the strip
constexpr float PIXEL_COUNT = 10.0f; // the count of one pixel of a character's width
// Count still to come in a pass beyond which a character is sure to leave
// the view again before the pass ends (it moves the strip over 480 pixels,
// any glyph's width included): such a character is counted but not drawn.
constexpr float UNSEEN_COUNT = 4000.0f;
constexpr uint32_t COLOURS[4] = {0xFFFFFF, 0x4040FF, 0x40FF40, 0xFF4040}; // white, red, green, blue

demo_clock* scroll_clock = nullptr;
pixmap* strip = nullptr;
uint8_t* text = nullptr;
uint32_t text_size = 0;
uint32_t scroll_pos = 0;
// The current character's count still to come.
float scroll_remaining = 8.0f * PIXEL_COUNT;
// Where on that count the strip last moved; a new character sets it one
// step above its width, so the strip moves on at once.
float scroll_mark = scroll_remaining + SHIFT_STEP;
uint32_t text_colour = COLOURS[0];
int underline = 0;
// What each byte's printing returns, for the characters that are only
// counted.
int32_t byte_width[256];
// Pixels the strip has moved since the load, for the reports.
int64_t moved = 0;
scene_motion motion = MOTION_SMOOTH;

// By the song's time, the strip moves as steadily as the original moved it
// at one pass a tick: each character keeps its time (its width counted down
// at 0.7 a tick) and its pixels (one for every 0.8 of the count, and two
// more), spread evenly over that time, so the spacing is the original's and
// no pass jerks at a character's end. The time is in 48 kHz frames: a tenth
// of the count is a whole number of them, so the same song time reaches the
// same strip however the passes split it.
constexpr int64_t COUNT_FRAMES = CLOCK_TICK_FRAMES / 7; // a tenth of a pixel of width
static_assert(COUNT_FRAMES * 7 == CLOCK_TICK_FRAMES);
// A character of width 0 draws nothing and moves the strip 2 pixels: at the
// strip's own pace (0.8 of the count a pixel) so they are spread too.
constexpr int64_t BLANK_COUNT = 16;
// Song time still to come in a pass beyond which a character leaves the view
// again before the pass ends: counted, not drawn.
constexpr int64_t UNSEEN_FRAMES = 4000 * COUNT_FRAMES;
int64_t char_frames = 80 * COUNT_FRAMES; // the current character's time
int64_t char_pixels = 12;                // and its pixels
int64_t char_elapsed = 0;
int64_t char_moved = 0;

void start_character(int32_t w) {
    char_frames = (w > 0 ? 10 * int64_t(w) : BLANK_COUNT) * COUNT_FRAMES;
    char_pixels = 10 * int64_t(w) / 8 + 2;
    char_elapsed = char_moved = 0;
}

// The text is read as a ring, so a command cut off by the end of the text
// goes on at its start instead of past the buffer.
uint8_t text_byte() {
    return text[scroll_pos];
}
void text_next() {
    if (++scroll_pos >= text_size) scroll_pos = 0;
}

// "@c" has been read: the colour number runs to the next space. Only its
// first 7 characters count, and a text with no space ends the search after
// one round.
void read_colour() {
    char number[8];
    uint32_t n = 0;
    for (uint32_t seen = 0; seen < text_size && text_byte() != ' '; ++seen, text_next())
        if (n < sizeof number - 1) number[n++] = char(text_byte());
    number[n] = 0;
    if (text_byte() == ' ') text_next();
    const long index = std::strtol(number, nullptr, 10);
    text_colour = COLOURS[index < 0 ? 0 : index > 3 ? 3 : index];
}

// The byte to print next, after any command in front of it.
uint8_t next_character() {
    if (text_byte() != '@') return text_byte();
    text_next();
    if (text_byte() == 'c') {
        text_next();
        read_colour();
    } else if (text_byte() == 'u') {
        underline = !underline;
        text_next();
    }
    return text_byte();
}

// Rows 1 to height - 3 move n pixels left, as n one-pixel moves would: the
// last column keeps its value and fills the columns that come free. The
// frame line and the row under the text stay.
void shift_rows(int64_t n) {
    if (n <= 0) return;
    moved += n;
    const int32_t w = strip->width;
    const int32_t kept = n < w ? w - int32_t(n) : 0;
    for (int32_t y = 1; y <= strip->height - 3; ++y) {
        uint32_t* row = strip->pixels + strip->rows[y];
        const uint32_t last = row[w - 1];
        mem_copy_words(row, row + (w - kept), uint32_t(kept));
        for (int32_t x = kept; x < w - 1; ++x) row[x] = last;
    }
}

// The next character of the text, drawn into the cleared margin unless it
// is unseen; returns its width.
int32_t bring_in(bool unseen) {
    if (!unseen)
        pixmap_fill_rect(strip, SCROLLER_VISIBLE, 0, strip->width - SCROLLER_VISIBLE, strip->height,
                         0);
    if (text_size == 0) return 0; // an empty text only moves the strip on
    const uint8_t c = next_character();
    text_next();
    if (unseen) return byte_width[c];
    const int32_t w = text_printf(strip, SCROLLER_VISIBLE, SCROLLER_TEXT_Y, text_colour, "%c", c);
    if (underline)
        for (int32_t i = 0; i <= w + 1; ++i)
            pixmap_put_pixel(strip, SCROLLER_VISIBLE + i, SCROLLER_UNDERLINE, text_colour);
    return w;
}

} // namespace

int scroller_load(demo_clock* c, pixmap* s, scene_motion steps) {
    scroll_clock = c;
    motion = steps;
    start_character(8); // the strip moves on a character's worth before the first
    strip = s;
    underline = 0;
    scroll_pos = 0;
    scroll_remaining = 8.0f * PIXEL_COUNT;
    scroll_mark = scroll_remaining + SHIFT_STEP;
    text_colour = COLOURS[0];
    moved = 0;
    for (int32_t x = 0; x < strip->width; ++x) {
        pixmap_put_pixel(strip, x, 0, 0xFFFFFF);
        pixmap_put_pixel(strip, x, strip->height - 1, 0xFFFFFF);
    }
    // Drawn far off the strip, as the step's "%c" would format them.
    for (int b = 0; b < 256; ++b) {
        const char one[2] = {char(b), 0};
        byte_width[b] = text_draw(strip, -2 * strip->width, SCROLLER_TEXT_Y, 0, one);
    }
    if (text) mem_free(text);
    int size = 0;
    text = static_cast<uint8_t*>(vfs_load("data/scroll.txt", &size));
    text_size = text && size > 0 ? uint32_t(size) : 0;
    return text != nullptr;
}

// The strip moves one pixel for every step of the count while a character
// comes out, one more as the next comes in, and one more just after. Each
// pass takes as many moves and characters as its count holds, and what is
// left over carries to the next pass: when a pass took one move at most, a
// slow pass rate lost count, the characters came out faster than the strip
// moved and the margin's clearing cut their last columns. A pass counts its
// own ticks before it moves, so the strip stands where the clock says.
static int step_ticks() {
    scroll_remaining -= COUNT_RATE * scene_delta(scroll_clock->frame_delta);
    int64_t moves = 0; // made at once, before the next drawing and at the end
    bool unseen = false;
    for (;;) {
        while (scroll_mark - SHIFT_STEP >= std::max(scroll_remaining, 0.0f)) {
            scroll_mark -= SHIFT_STEP;
            if (!unseen) ++moves;
        }
        if (scroll_remaining >= 0) break;
        // The current character is out: the next one goes into the margin.
        if (!unseen) ++moves;
        unseen = scroll_remaining < -UNSEEN_COUNT;
        if (!unseen) {
            shift_rows(moves);
            moves = 0;
        }
        const int32_t w = bring_in(unseen);
        // A character of width 0 still takes a tenth of the count, so a text
        // of nothing else cannot hold a pass.
        scroll_remaining += w > 0 ? float(w) * PIXEL_COUNT : 1.0f;
        scroll_mark = float(w) * PIXEL_COUNT + SHIFT_STEP;
    }
    shift_rows(moves);
    return 0;
}

// The moves this pass's song time brings: the current character's share up
// to its end, then the next character into the margin, and so on.
static int step_smooth() {
    constexpr double tick = CLOCK_TICK_FRAMES;
    int64_t left = std::llround(double(scene_delta(scroll_clock->frame_delta)) * tick);
    int64_t moves = 0; // made at once, before the next drawing and at the end
    bool unseen = false;
    while (char_elapsed + left >= char_frames) {
        left -= char_frames - char_elapsed;
        if (!unseen) moves += char_pixels - char_moved;
        unseen = left > UNSEEN_FRAMES;
        if (!unseen) {
            shift_rows(moves);
            moves = 0;
        }
        start_character(bring_in(unseen));
    }
    char_elapsed += left;
    const int64_t at = char_pixels * char_elapsed / char_frames;
    moves += at - char_moved;
    char_moved = at;
    shift_rows(moves);
    return 0;
}

int scroller_step() {
    return motion == MOTION_TICKS ? step_ticks() : step_smooth();
}

int64_t scroller_moves() {
    return moved;
}
