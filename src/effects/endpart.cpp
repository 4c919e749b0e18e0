#include "effects/endpart.h"

#include <algorithm>

#include "base/mem.h"
#include "effects/effect.h"
#include "image/pcx.h"

namespace {

constexpr int32_t BAND_TOP = 49, BAND_ROWS = 144;
constexpr float SCROLL_END = 280.0f;

demo_clock* scene_clock;
pixmap* frame;
pixmap* end_screen;
pixmap* pictures[3];
pixmap* final_picture;
pixmap* half_final;
pixmap* endpart_window;
uint8_t blend_table[64][256];

int32_t phase;
int32_t slide;
float level;
float zoom, zoom_x, zoom_y;
float wait;
int32_t fade_count;
// The fade's song time, ticks: a step at once, then one a tick. With whole
// ticks, a step a pass as the original did.
float fade_time;
scene_motion motion = MOTION_SMOOTH;
float scroll_y;
int first_done;

bool sized(const pixmap* pm, int32_t w, int32_t h) {
    return pm->width == w && pm->height == h;
}

void run_slide_show(float d) {
    switch (slide) {
    case 0:
        endpart_blend(frame, 80, 60, endpart_window, pictures[0], int32_t(level));
        break;
    case 1:
        endpart_blend(frame, 80, 60, pictures[0], pictures[1], int32_t(level));
        break;
    case 2:
        endpart_blend(frame, 80, 60, pictures[1], pictures[2], int32_t(level));
        zoom_x = zoom_y = zoom = 0.0f;
        break;
    case 3:
        endpart_blend(endpart_window, 0, 0, pictures[2], half_final, int32_t(level));
        endpart_scale(frame, int32_t(80.0f - zoom_x), int32_t(60.0f - zoom_y),
                      int32_t(240.0f + zoom_x), int32_t(180.0f + zoom_y), endpart_window);
        zoom_x = 80.0f * zoom;
        zoom_y = 60.0f * zoom;
        zoom = zoom - d * 0.5f * -0.015625f;
        break;
    default:
        pixmap_blit(frame, 0, 0, final_picture, 0, 0, final_picture->width, final_picture->height);
        wait = 128.0f;
        phase = 1;
        fade_count = 0;
        fade_time = 0.0f;
        break;
    }
    level -= d * 0.5f;
    // By the song's time the next slide keeps what this pass ran past the
    // end of the last, so the slides keep to the song at any pass rate.
    if (level < 0.0f) level = 63.0f + (motion == MOTION_TICKS ? 0.0f : level), ++slide;
}

void scroll_end_screen(float d) {
    if (scroll_y >= SCROLL_END) return;
    scroll_y = scroll_y - d * -0.25f;
    // A long last pass would push the band a few rows past the picture:
    // hold it at the picture's last full band instead of reading beyond it.
    const int32_t first = std::min(int32_t(scroll_y), end_screen->height - BAND_ROWS);
    for (int32_t i = 0; i < BAND_ROWS; ++i)
        mem_copy_words(frame->pixels + frame->rows[BAND_TOP + i],
                       end_screen->pixels + end_screen->rows[first + i], 320);
}

} // namespace

void endpart_blend(pixmap* dst, int32_t x, int32_t y, const pixmap* a, const pixmap* b,
                   int32_t level) {
    level = std::clamp(level, 0, 63);
    const uint8_t* ta = blend_table[level];
    const uint8_t* tb = blend_table[63 - level];
    // Only what both pictures hold, and only inside the target.
    const blit_rect r =
        pixmap_clip_blit(dst->width, dst->height, x, y, std::min(a->width, b->width),
                         std::min(a->height, b->height), 0, 0, a->width, a->height);
    for (int32_t k = 0; k < r.h; ++k) {
        const uint32_t* pa = a->pixels + a->rows[r.sy + k] + r.sx;
        const uint32_t* pb = b->pixels + b->rows[r.sy + k] + r.sx;
        uint32_t* out = dst->pixels + dst->rows[r.dy + k] + r.dx;
        for (int32_t c = 0; c < r.w; ++c) {
            const uint32_t va = pa[c], vb = pb[c];
            out[c] = uint32_t(ta[va & 0xFF] + tb[vb & 0xFF]) |
                     uint32_t(ta[va >> 8 & 0xFF] + tb[vb >> 8 & 0xFF]) << 8 |
                     uint32_t(ta[va >> 16 & 0xFF] + tb[vb >> 16 & 0xFF]) << 16;
        }
    }
}

void endpart_scale(pixmap* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const pixmap* src) {
    if (x1 <= x0 || y1 <= y0 || src->width <= 0 || src->height <= 0) return;
    // 64-bit steps and positions: a rectangle of any size, and only the part
    // of it inside the target is drawn, sampled where the whole would be.
    const int64_t step_x = (int64_t(src->width) << 16) / (int64_t(x1) - x0);
    const int64_t step_y = (int64_t(src->height) << 16) / (int64_t(y1) - y0);
    const int32_t left = std::max(x0, 0), right = std::min(x1, dst->width);
    const int32_t top = std::max(y0, 0), bottom = std::min(y1, dst->height);
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* in = src->pixels + src->rows[(int64_t(y) - y0) * step_y >> 16];
        uint32_t* out = dst->pixels + dst->rows[y];
        for (int32_t x = left; x < right; ++x) out[x] = in[(int64_t(x) - x0) * step_x >> 16];
    }
}

void endpart_fade() {
    // Each channel stops at the background's.
    constexpr int32_t lowest[3] = {FRAME_BACKGROUND & 0xFF, FRAME_BACKGROUND >> 8 & 0xFF,
                                   FRAME_BACKGROUND >> 16 & 0xFF};
    const int32_t count = final_picture->width * final_picture->height;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = final_picture->pixels[i];
        const uint32_t r = std::max<int32_t>(int32_t(p & 0xFF) - 1, lowest[0]);
        const uint32_t g = std::max<int32_t>(int32_t(p >> 8 & 0xFF) - 1, lowest[1]);
        const uint32_t b = std::max<int32_t>(int32_t(p >> 16 & 0xFF) - 1, lowest[2]);
        final_picture->pixels[i] = (p & 0xFF000000u) | b << 16 | g << 8 | r;
    }
    pixmap_blit(frame, 0, 0, final_picture, 0, 0, 320, 240);
}

int endpart_load(demo_clock* c, pixmap* f, scene_motion steps) {
    scene_clock = c;
    motion = steps;
    frame = f;
    scroll_y = 0.0f;
    // Every picture is addressed by fixed sizes below, so a picture of
    // another size is refused here rather than read out of bounds later.
    end_screen = pcx_load("data/endscr.pcx");
    if (!end_screen || end_screen->width != 320 || end_screen->height < 424) return 0;
    static const char* const names[3] = {"data/images/arbetsv1.pcx", "data/images/arbetsv2.pcx",
                                         "data/images/arbetsv3.pcx"};
    for (int i = 0; i < 3; ++i) {
        pictures[i] = pcx_load(names[i]);
        if (!pictures[i] || !sized(pictures[i], 160, 120)) return 0;
    }
    half_final = pixmap_create(160, 120, PIXMAP_CLEAR);
    if (!half_final) return 0;
    final_picture = pcx_load("data/images/pendo.pcx");
    if (!final_picture || !sized(final_picture, 320, 240)) return 0;
    slide = 0;
    level = 63.0f;
    phase = 0;
    for (int32_t r = 0; r < 120; ++r)
        for (int32_t col = 0; col < 160; ++col)
            half_final->pixels[half_final->rows[r] + col] =
                final_picture->pixels[final_picture->rows[2 * r] + 2 * col];
    for (int k = 0; k < 64; ++k)
        for (int v = 0; v < 256; ++v) blend_table[k][v] = uint8_t(float(k) * 0.015625f * float(v));
    endpart_window = pixmap_create(160, 120, PIXMAP_CLEAR);
    zoom = zoom_x = zoom_y = 0.0f;
    wait = 0.0f;
    fade_count = 0;
    fade_time = 0.0f;
    first_done = 0;
    return endpart_window != nullptr;
}

int endpart_step() {
    const float d = scene_delta(scene_clock->frame_delta);
    switch (phase) {
    case 0:
        run_slide_show(d);
        break;
    case 1:
        if (wait < 0.0f) {
            const int32_t due =
                motion == MOTION_TICKS ? fade_count + 1 : std::min(int32_t(fade_time) + 1, 256);
            for (; fade_count < due; ++fade_count) endpart_fade();
            if (fade_count > 255) phase = 2;
            fade_time += d;
        } else {
            wait -= d;
        }
        break;
    default:
        scroll_end_screen(d);
        break;
    }
    if (!first_done) {
        // The slide show starts from a dark-blue window in a dark-blue band.
        pixmap_fill_rect(frame, 0, BAND_TOP, 320, 140, FRAME_BACKGROUND);
        pixmap_blit(endpart_window, 0, 0, frame, 80, 60, 160, 120);
        first_done = 1;
    }
    return 0;
}

int32_t endpart_phase() {
    return phase;
}
float endpart_scroll() {
    return scroll_y;
}
bool endpart_finished() {
    return phase == 2 && scroll_y >= SCROLL_END;
}
