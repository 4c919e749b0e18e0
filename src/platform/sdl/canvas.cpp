// The canvas over SDL2: a renderer and a streaming texture per window, the
// pixels kept in our own memory and uploaded at each present.
#include "platform/canvas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/canvas_memory.h"
#include "platform/canvas_testing.h"
#include "platform/sdl/ui_window.h"
#include "platform/ui_testing.h"

struct ui_canvas : ui_canvas_memory {
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    // Sharp scaling's picture at a whole factor (1 too, under twice the
    // size), a render target smoothed to the fit; made when first needed and
    // again when the factor changes.
    SDL_Texture* blocks;
    int32_t blocks_factor;
};

namespace {

uint32_t presents = 0;
uint32_t paced = 0;
std::chrono::steady_clock::time_point last_deadline{};
uint32_t pace_mode = UI_PACE_REFRESH;

// The canvas of a live window that has one, or null.
ui_canvas* canvas_of(ui_window* w) {
    return ui_window_alive(w) && w->canvas && w->canvas->texture ? w->canvas : nullptr;
}

// A renderer that worked at start-up and stops: the display is as good as gone.
[[noreturn]] void renderer_failed();

void drop_blocks(ui_canvas* c) {
    if (c->blocks) SDL_DestroyTexture(c->blocks);
    c->blocks = nullptr;
    c->blocks_factor = 0;
}

// The canvas enlarged k times with nearest sampling, ready to be drawn with
// linear sampling; null where the renderer has no render targets, and the
// caller then draws the canvas straight.
SDL_Texture* blocks_at(ui_canvas* c, int32_t k) {
    if (c->blocks && c->blocks_factor == k) return c->blocks;
    drop_blocks(c);
    if (!SDL_RenderTargetSupported(c->renderer)) return nullptr;
    c->blocks = SDL_CreateTexture(c->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  c->width * k, c->height * k);
    if (!c->blocks) return nullptr;
    SDL_SetTextureBlendMode(c->blocks, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(c->blocks, SDL_ScaleModeLinear);
    c->blocks_factor = k;
    return c->blocks;
}

void renderer_failed() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "The display failed\nThe renderer could not show a frame: %s\n", SDL_GetError());
    ui_display_failed(text);
}

} // namespace

ui_canvas_memory* ui_system_canvas(ui_window* w) {
    return canvas_of(w);
}

void ui_canvas_free(ui_window* w) {
    if (!w || !w->canvas) return;
    drop_blocks(w->canvas);
    if (w->canvas->texture) SDL_DestroyTexture(w->canvas->texture);
    if (w->canvas->renderer) SDL_DestroyRenderer(w->canvas->renderer);
    delete w->canvas;
    w->canvas = nullptr;
}

int ui_canvas_create(ui_window* w, int32_t width, int32_t height, uint32_t format) {
    if (!ui_window_alive(w) || !sdl_window(w) || width <= 0 || height <= 0 || ui_test.no_canvas)
        return 0;
    uint32_t sdl_format;
    switch (format) {
    // The byte-order names: on little-endian machines these are ARGB8888 and
    // ABGR8888.
    case UI_PIXELS_ARGB8888:
        sdl_format = SDL_PIXELFORMAT_BGRA32;
        break;
    case UI_PIXELS_PIXMAP:
        sdl_format = SDL_PIXELFORMAT_RGBA32;
        break;
    case UI_PIXELS_RGB565:
        sdl_format = SDL_PIXELFORMAT_RGB565;
        break;
    case UI_PIXELS_RGB555:
        sdl_format = SDL_PIXELFORMAT_RGB555;
        break;
    default:
        return 0;
    }
    if (!w->canvas) w->canvas = new (std::nothrow) ui_canvas{};
    ui_canvas* c = w->canvas;
    if (!c) return 0;
    if (c->texture) SDL_DestroyTexture(c->texture);
    c->texture = nullptr;
    drop_blocks(c);
    if (!c->renderer) {
        c->renderer = SDL_CreateRenderer(sdl_window(w), -1, SDL_RENDERER_PRESENTVSYNC);
        if (!c->renderer) c->renderer = SDL_CreateRenderer(sdl_window(w), -1, 0);
        if (!c->renderer) {
            ui_note_failure(SDL_GetError());
            return 0;
        }
    }
    c->texture =
        SDL_CreateTexture(c->renderer, sdl_format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!c->texture) {
        ui_note_failure(SDL_GetError());
        return 0;
    }
    SDL_SetTextureBlendMode(c->texture, SDL_BLENDMODE_NONE); // the unused byte stays unused
    SDL_SetTextureScaleMode(c->texture, SDL_ScaleModeNearest);
    if (ui_canvas_resize(c, width, height, format)) return 1;
    ui_canvas_free(w);
    return 0;
}

int ui_canvas_present(ui_window* w, uint32_t flags) {
    ui_canvas* c = canvas_of(w);
    if (!c) return 0;
    if (flags & UI_PRESENT_BOTTOM_UP) {
        // Turned over on upload: a flipped copy at draw time is far slower in
        // SDL's software renderer.
        void* tex = nullptr;
        int tex_pitch = 0;
        if (SDL_LockTexture(c->texture, nullptr, &tex, &tex_pitch) != 0) renderer_failed();
        for (int32_t y = 0; y < c->height; ++y)
            std::memcpy(static_cast<uint8_t*>(tex) + size_t(y) * size_t(tex_pitch),
                        c->pixels.data() + size_t(c->height - 1 - y) * size_t(c->pitch),
                        size_t(c->pitch));
        SDL_UnlockTexture(c->texture);
    } else if (SDL_UpdateTexture(c->texture, nullptr, c->pixels.data(), c->pitch) != 0) {
        renderer_failed();
    }
    // The drawable, not the window: on a high-density screen it has more pixels.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(c->renderer, &ow, &oh);
    c->output_w = ow;
    c->output_h = oh;
    const ui_canvas_layout lay =
        ui_canvas_lay_out(ow, oh, c->width, c->height, ui_canvas_scaling());
    const SDL_Rect dst = {lay.rect.x, lay.rect.y, lay.rect.w, lay.rect.h};
    // The canvas texture keeps nearest sampling: changing a texture's mode
    // between batched draws can leave the renderer drawing the wrong one.
    SDL_Texture* shown = c->texture;
    if (lay.smooth) {
        SDL_Texture* blocks = blocks_at(c, lay.factor);
        if (blocks && SDL_SetRenderTarget(c->renderer, blocks) == 0) {
            const int copied = SDL_RenderCopy(c->renderer, c->texture, nullptr, nullptr);
            if (SDL_SetRenderTarget(c->renderer, nullptr) != 0 || copied != 0) renderer_failed();
            shown = blocks;
        }
    }
    SDL_SetRenderDrawColor(c->renderer, 0, 0, 0, 255);
    SDL_RenderClear(c->renderer);
    if (SDL_RenderCopy(c->renderer, shown, nullptr, &dst) != 0) renderer_failed();
    // With vsync at 60 Hz the wait is already over when we get here; without
    // it (Xvfb, dummy) this keeps per-frame motion at its speed and spares a core.
    ui_pace(0);
    SDL_RenderPresent(c->renderer);
    ++presents;
    return 1;
}

int ui_pace(uint32_t flags) {
    using namespace std::chrono;
    const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60.0));
    const auto deadline = last_deadline + period;
    auto now = steady_clock::now();
    if (flags & UI_PACE_UNTIL_MESSAGE) {
        // Whole milliseconds through the message queue, the rest asleep. A
        // message already waiting counts even when the deadline has passed.
        for (;;) {
            const auto ms =
                now < deadline ? duration_cast<milliseconds>(deadline - now).count() : 0;
            if (ui_wait_message(uint32_t(ms))) return 0;
            now = steady_clock::now();
            if (now + milliseconds(1) > deadline) break;
        }
    }
    if (now < deadline) std::this_thread::sleep_until(deadline);
    // Deadlines follow one another without drift, so a pass woken a little
    // late is made up by the next; after a stall of more than a period the
    // pace starts afresh rather than hurry to catch up.
    last_deadline = now - deadline < period ? deadline : now;
    ++paced;
    return 1;
}

void ui_set_pace(uint32_t pace) {
    pace_mode = pace;
}

int64_t ui_present_due_ns() {
    using namespace std::chrono;
    const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60.0));
    const auto due = std::max(last_deadline + period, steady_clock::now());
    return duration_cast<nanoseconds>(due.time_since_epoch()).count();
}

uint32_t ui_pace_count() {
    return paced;
}

uint32_t ui_present_count() {
    return presents;
}
