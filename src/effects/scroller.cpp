#include "effects/scroller.h"

#include <cmath>
#include <cstdlib>

#include "base/mem.h"
#include "effects/effect.h"
#include "image/font.h"
#include "vfs/vfs.h"

namespace {

constexpr float count_rate = 0.7f;   // pixels counted down per clock tick
constexpr float shift_step = 0.8f;   // counted pixels between two shifts
constexpr float char_spacing = 4.0f; // makes the pass after a new character shift at once
constexpr uint32_t colours[4] = {0xFFFFFF, 0x4040FF, 0x40FF40, 0xFF4040}; // white, red, green, blue

demo_clock* scroll_clock = nullptr;
pixmap* strip = nullptr;
uint8_t* text = nullptr;
uint32_t text_size = 0;
uint32_t scroll_pos = 0;
float scroll_remaining = 8.0f;
float scroll_mark = 0.0f;
uint32_t text_colour = colours[0];
int underline = 0;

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
    text_colour = colours[index < 0 ? 0 : index > 3 ? 3 : index];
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

void shift_rows() {
    // Rows 1 to height - 3 move one pixel left; the frame line and the row
    // under the text stay.
    for (int32_t y = 1; y <= strip->height - 3; ++y) {
        uint32_t* row = strip->pixels + strip->rows[y];
        mem_copy_words(row, row + 1, uint32_t(strip->width - 1));
    }
}

} // namespace

int scroller_load(demo_clock* c, pixmap* s) {
    scroll_clock = c;
    strip = s;
    underline = 0;
    scroll_pos = 0;
    scroll_remaining = 8.0f;
    scroll_mark = 0.0f;
    text_colour = colours[0];
    for (int32_t x = 0; x < strip->width; ++x) {
        pixmap_put_pixel(strip, x, 0, 0xFFFFFF);
        pixmap_put_pixel(strip, x, strip->height - 1, 0xFFFFFF);
    }
    if (text) mem_free(text);
    int size = 0;
    text = static_cast<uint8_t*>(vfs_load("data/scroll.txt", &size));
    text_size = text && size > 0 ? uint32_t(size) : 0;
    return text != nullptr;
}

int scroller_step() {
    const float old = scroll_remaining;
    const float d = scene_delta(scroll_clock->frame_delta);
    if (old >= 0 && std::fabs(scroll_mark - scroll_remaining) < shift_step) {
        scroll_remaining -= count_rate * d;
        return 0;
    }
    shift_rows();
    scroll_mark = scroll_remaining;
    scroll_remaining -= count_rate * d;
    if (old >= 0) return 0;

    // The current character is out: the next one goes into the margin.
    pixmap_fill_rect(strip, SCROLLER_VISIBLE, 0, strip->width - SCROLLER_VISIBLE, strip->height, 0);
    int32_t w = 0;
    if (text_size > 0) { // an empty text only moves the strip on
        const uint8_t c = next_character();
        w = text_printf(strip, SCROLLER_VISIBLE, SCROLLER_TEXT_Y, text_colour, "%c", c);
        text_next();
    }
    scroll_remaining = float(w);
    scroll_mark = float(w) + char_spacing;
    if (underline)
        for (int32_t i = 0; i <= w + 1; ++i)
            pixmap_put_pixel(strip, SCROLLER_VISIBLE + i, SCROLLER_UNDERLINE, text_colour);
    return 0;
}
