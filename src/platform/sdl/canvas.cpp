// The canvas over SDL2: the pixels kept in our own memory, shown at each
// present either by a renderer's streaming texture (a GPU's) or, where the
// renderer would only be the processor pretending to be one, drawn by our
// own scaler straight into the window's memory.
#include "platform/canvas.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/canvas_memory.h"
#include "platform/canvas_scale.h"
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
    bool own_memory;   // SDL's software renderer: we draw the window's memory
    bool vsync_blocks; // a present waits for the display's refresh
    // What the window's memory held after the last present of our own: only
    // the picture changes while these hold, so only it goes to the screen.
    SDL_Surface* drawn_surface;
    SDL_Rect drawn_rect;
    uint32_t drawn_exposures;
    bool partial; // this present sends the picture alone
};

namespace {

constexpr int64_t SECOND = 1'000'000'000;
constexpr int64_t PERIOD_60HZ = SECOND / 60;

uint32_t presents = 0;
uint32_t paced = 0;
uint32_t pace_mode = UI_PACE_REFRESH;
// The schedule every pass keeps, shown or not, in steady-clock nanoseconds.
int64_t period = PERIOD_60HZ; // of the display the last present went to
int64_t deadline = 0;         // the next present's, or with vsync the next refresh
bool by_vsync = false;        // the last present waited for the refresh itself
int64_t last_shown = 0;       // with vsync: when the last present returned
int hurried = 0;              // with vsync: presents in a row far quicker than it
int64_t present_cost = 0;     // paced: from the deadline to the present's return
int64_t pass_work = 0;        // a pass's drawing, the longest of late
int64_t woke = 0;             // when the last present handed the pass back
int64_t due_at_wake = 0;      // what the pass was told then
FILE* present_log = nullptr;  // VELLUMINE_PRESENT_LOG: each present's times
int64_t present_tag = 0;      // ui_present_tag's, written beside the times
bool tagged = false;
uint32_t exposures = 0; // windows uncovered, shown or resized since start
bool log_checked = false;

int64_t now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_to(int64_t t) {
    using namespace std::chrono;
    if (t > now_ns()) std::this_thread::sleep_until(steady_clock::time_point(nanoseconds(t)));
}

// The canvas of a live window that has one, or null.
ui_canvas* canvas_of(ui_window* w) {
    return ui_window_alive(w) && w->canvas && w->canvas->texture ? w->canvas : nullptr;
}

// A renderer that worked at start-up and stops: the display is as good as gone.
[[noreturn]] void renderer_failed() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "The display failed\nThe renderer could not show a frame: %s\n", SDL_GetError());
    ui_display_failed(text);
}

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

// --- Choosing the renderer ----------------------------------------------

bool renderer_named(SDL_Renderer* r, const char* name) {
    SDL_RendererInfo info;
    return r && SDL_GetRendererInfo(r, &info) == 0 && std::strcmp(info.name, name) == 0;
}

// Mesa's GL in software is the processor doing a GPU's work, at several
// times what SDL's software renderer costs for the same picture.
bool gl_in_software(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || !std::strstr(info.name, "opengl")) return false;
    using get_string_fn = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GL_RENDERER_NAME = 0x1F01;
    const char* name =
        get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : "";
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// Under an address-space limit software GL faults inside its own start-up
// rather than fail: below this, GL is not tried at all.
bool address_space_tight() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           limit.rlim_cur < (rlim_t(4) << 30);
}

SDL_Renderer* software_renderer(SDL_Window* win) {
    // The window's own memory (X shared memory), not a texture of a GL
    // renderer standing in for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "software") == 0)
            return SDL_CreateRenderer(win, i, 0);
    }
    return nullptr;
}

// The cheapest renderer that gives the picture: a GPU's, or where GL would
// run in software, SDL's software one to the window's memory. Only where the
// system gives a window memory of its own (X), as elsewhere SDL would draw
// that memory with GL again. SDL_RENDER_DRIVER, when set, decides.
SDL_Renderer* make_renderer(SDL_Window* win) {
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool free_choice = !chosen || !*chosen;
    if (!free_choice && std::strcmp(chosen, "software") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* video = SDL_GetCurrentVideoDriver();
    const bool own_memory = free_choice && video && std::strcmp(video, "x11") == 0;
    if (own_memory && address_space_tight())
        if (SDL_Renderer* r = software_renderer(win)) return r;
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(win, -1, 0);
    if (own_memory && gl_in_software(r)) {
        SDL_DestroyRenderer(r);
        r = software_renderer(win);
        if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    return r;
}

// --- The pace ------------------------------------------------------------

int64_t refresh_period(SDL_Window* win) {
    if (pace_mode == UI_PACE_60HZ) return PERIOD_60HZ;
    SDL_DisplayMode mode{};
    const int display = win ? SDL_GetWindowDisplayIndex(win) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate < 20 ||
        mode.refresh_rate > 1000)
        return PERIOD_60HZ; // none reported
    return SECOND / mode.refresh_rate;
}

// Some systems take vsync and never wait (Xvfb; a driver without a vertical
// blank): a few presents of the black canvas with vsync and without tell.
bool presents_wait(SDL_Renderer* r, int64_t refresh) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC))
        return false;
    auto typical_interval = [r] {
        int64_t t[7];
        for (int64_t& at : t) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            SDL_RenderPresent(r);
            at = now_ns();
        }
        int64_t step[5]; // the first present may wait for the window to show
        for (int i = 0; i < 5; ++i) step[i] = t[i + 2] - t[i + 1];
        std::nth_element(step, step + 2, step + 5);
        return step[2];
    };
    const int64_t synced = typical_interval();
    if (SDL_RenderSetVSync(r, 0) != 0) return synced > refresh * 4 / 5;
    const int64_t free_running = typical_interval();
    SDL_RenderSetVSync(r, 1);
    return synced - free_running > refresh / 7;
}

void open_log() {
    if (log_checked) return;
    log_checked = true;
    if (const char* path = std::getenv("VELLUMINE_PRESENT_LOG"); path && *path)
        present_log = std::fopen(path, "w");
}

// A line for the log on the way a canvas is shown, which its readers skip.
void log_canvas(const ui_canvas* c, int64_t refresh) {
    open_log();
    if (!present_log) return;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(c->renderer, &info);
    std::fprintf(present_log, "# renderer %s%s, refresh %.3f Hz, %s\n", info.name,
                 c->own_memory ? " (our own scaler)" : "", 1e9 / double(refresh),
                 c->vsync_blocks ? "presents wait for it" : "paced to it");
}

void log_present(int64_t shown) {
    open_log();
    if (!present_log) return;
    if (tagged)
        std::fprintf(present_log, "%lld %lld %lld\n", static_cast<long long>(shown),
                     static_cast<long long>(due_at_wake), static_cast<long long>(present_tag));
    else
        std::fprintf(present_log, "%lld %lld\n", static_cast<long long>(shown),
                     static_cast<long long>(due_at_wake));
    std::fflush(present_log);
}

// Waits till the schedule's deadline: in a pass that shows nothing, or just
// before a present that does not wait for the refresh itself.
int wait_deadline(uint32_t flags) {
    int64_t now = now_ns();
    if (flags & UI_PACE_UNTIL_MESSAGE) {
        // Whole milliseconds through the message queue, the rest asleep. A
        // message already waiting counts even when the deadline has passed.
        for (;;) {
            const int64_t ms = now < deadline ? (deadline - now) / 1'000'000 : 0;
            if (ui_wait_message(uint32_t(ms))) return 0;
            now = now_ns();
            if (now + 1'000'000 > deadline) break;
        }
    }
    sleep_to(deadline);
    now = now_ns();
    // Deadlines follow one another without drift, so a pass woken a little
    // late is made up by the next; after a stall of more than a period the
    // pace starts afresh rather than hurry to catch up.
    deadline = (now - deadline < period ? deadline : now) + period;
    ++paced;
    return 1;
}

// Paced, the pass is handed back just before its picture is due, not right
// after the last one, so the song it draws is as fresh as its time allows.
void hand_back() {
    // With vsync the present has waited for the refresh already, and the
    // whole period is the pass's: a compositor's frame comes when it will,
    // and a pass cut short of it misses one.
    if (!by_vsync) sleep_to(deadline - (pass_work + pass_work / 4 + 1'000'000));
    woke = now_ns();
    due_at_wake = ui_present_due_ns();
}

void show(ui_canvas* c, SDL_Window* win) {
    const int64_t ready = now_ns();
    // A pass longer than a period (a scene loading) says nothing of the next.
    if (woke) pass_work = std::max(std::min(ready - woke, period), pass_work - pass_work / 8);
    period = refresh_period(win);
    if (pace_mode == UI_PACE_REFRESH && c->vsync_blocks) {
        SDL_RenderPresent(c->renderer);
        const int64_t shown = now_ns();
        // A present that waited returned at a refresh: the next is a period
        // on. One that did not (the refresh it waits for had come already)
        // says nothing of when, and the refreshes go on a period apart. The
        // period is the reported one: learning it from the presents would
        // learn our own waits back.
        const bool waited = shown - ready > period / 4;
        // Presents that come far quicker than the refresh do not wait for it
        // after all (a renderer that took vsync and then ignores it): paced
        // from now on.
        hurried = by_vsync && shown - last_shown < period / 2 ? hurried + 1 : 0;
        last_shown = shown;
        if (hurried >= 4) c->vsync_blocks = false;
        deadline = waited || !by_vsync || deadline + period < shown + period / 4
                       ? shown + period
                       : deadline + period;
        by_vsync = true;
        ++paced;
        log_present(shown);
    } else {
        by_vsync = false;
        wait_deadline(0);
        const int64_t start = now_ns();
        if (c->own_memory) {
            const int sent = c->partial ? SDL_UpdateWindowSurfaceRects(win, &c->drawn_rect, 1)
                                        : SDL_UpdateWindowSurface(win);
            if (sent != 0) renderer_failed();
        } else {
            SDL_RenderPresent(c->renderer);
        }
        const int64_t shown = now_ns();
        present_cost += (shown - start - present_cost) / 8;
        log_present(shown);
    }
    ++presents;
    hand_back();
}

// Our own scaler into the window's memory; false where that memory is not
// 32 bits a pixel, and the renderer draws instead.
// What the system shows of a window may be lost when it is uncovered: the
// next present sends the whole of it again.
int count_exposures(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_EXPOSED || e->window.event == SDL_WINDOWEVENT_SHOWN ||
         e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
         e->window.event == SDL_WINDOWEVENT_RESTORED))
        ++exposures;
    return 1;
}

bool draw_own(ui_canvas* c, SDL_Window* win, uint32_t flags) {
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s) renderer_failed();
    if (s->format->BytesPerPixel != 4 || s->format->Rloss || s->format->Gloss || s->format->Bloss)
        return false;
    const uint32_t scaling = ui_canvas_scaling();
    const ui_fit_rect r = ui_canvas_lay_out(s->w, s->h, c->width, c->height, scaling).rect;
    const SDL_Rect picture{r.x, r.y, r.w, r.h};
    c->partial = s == c->drawn_surface && exposures == c->drawn_exposures && r.w > 0 &&
                 SDL_RectEquals(&picture, &c->drawn_rect);
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) renderer_failed();
    const ui_scale_target t{
        s->pixels,         s->pitch,          s->w,      s->h, s->format->Rshift,
        s->format->Gshift, s->format->Bshift, c->partial};
    ui_canvas_scale(*c, flags & UI_PRESENT_BOTTOM_UP, scaling, t);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    c->drawn_surface = s;
    c->drawn_rect = picture;
    c->drawn_exposures = exposures;
    c->output_w = s->w;
    c->output_h = s->h;
    return true;
}

void draw_with_renderer(ui_canvas* c, uint32_t flags) {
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
    c->drawn_surface = nullptr; // a new size: the whole window again
    if (!c->renderer) {
        c->renderer = make_renderer(sdl_window(w));
        if (!c->renderer) {
            ui_note_failure(SDL_GetError());
            return 0;
        }
        c->own_memory = renderer_named(c->renderer, "software");
        static const bool watching = (SDL_AddEventWatch(count_exposures, nullptr), true);
        (void)watching;
        const int64_t refresh = refresh_period(sdl_window(w));
        // Our own memory goes to the screen without the renderer, and SDL's
        // software renderer only imitates vsync with a sleep of its own.
        c->vsync_blocks = !c->own_memory && presents_wait(c->renderer, refresh);
        log_canvas(c, refresh);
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
    SDL_Window* win = sdl_window(w);
    if (!(c->own_memory && draw_own(c, win, flags))) {
        if (c->own_memory) c->own_memory = false; // the renderer draws from now on
        draw_with_renderer(c, flags);
    }
    show(c, win);
    return 1;
}

int ui_pace(uint32_t flags) {
    by_vsync = false; // the next present takes up the refresh again
    return wait_deadline(flags);
}

void ui_set_pace(uint32_t pace) {
    pace_mode = pace;
}

int64_t ui_present_due_ns() {
    const int64_t now = now_ns();
    if (!by_vsync) return std::max(deadline, now) + present_cost;
    // The first refresh from now on.
    if (deadline >= now) return deadline;
    return deadline + ((now - deadline) / period + 1) * period;
}

void ui_present_tag(int64_t tag) {
    present_tag = tag;
    tagged = true;
}

uint32_t ui_pace_count() {
    return paced;
}

uint32_t ui_present_count() {
    return presents;
}
