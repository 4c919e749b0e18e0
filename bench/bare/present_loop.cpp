// A bare SDL2 present loop of our own, for measuring the demo's present path
// against: a 320x240 streaming texture rewritten every frame, scaled into the
// window with black bars and presented, nothing else. The renderer, vsync and
// a sleeping pace are chosen on the command line; the present times can be
// written to a file, one line each, as the demo's VELLUMINE_PRESENT_LOG does.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

long long now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int usage() {
    std::fprintf(stderr, "usage: bare_present_loop [--seconds S] [--renderer NAME] [--vsync] "
                         "[--pace HZ] [--size WxH] [--fullscreen] [--linear] [--log FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10, pace = 0;
    const char* renderer_name = nullptr;
    const char* log_path = nullptr;
    bool vsync = false, fullscreen = false, linear = false;
    int width = 960, height = 720;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seconds") && more) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--renderer") && more) {
            renderer_name = argv[++i];
        } else if (!std::strcmp(argv[i], "--pace") && more) {
            pace = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--log") && more) {
            log_path = argv[++i];
        } else if (!std::strcmp(argv[i], "--size") && more &&
                   std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (!std::strcmp(argv[i], "--vsync")) {
            vsync = true;
        } else if (!std::strcmp(argv[i], "--fullscreen")) {
            fullscreen = true;
        } else if (!std::strcmp(argv[i], "--linear")) {
            linear = true;
        } else {
            return usage();
        }
    }
    if (renderer_name) SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer_name);
    if (renderer_name && !std::strcmp(renderer_name, "software"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // X shared memory, not GL
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "linear" : "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_present_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow(
        "bare present loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    SDL_Renderer* r =
        win ? SDL_CreateRenderer(win, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0) : nullptr;
    SDL_Texture* tex =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240)
          : nullptr;
    if (!tex) {
        std::fprintf(stderr, "bare_present_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    FILE* log = log_path ? std::fopen(log_path, "w") : nullptr;
    const long long start = now_ns(), end = start + (long long)(seconds * 1e9);
    const long long period = pace > 0 ? (long long)(1e9 / pace) : 0;
    long long deadline = start, frames = 0;
    for (bool quit = false; !quit && now_ns() < end; ++frames) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            quit |=
                e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tex, nullptr, &px, &pitch) == 0) {
            for (int y = 0; y < 240; ++y) {
                auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(px) + y * pitch);
                for (int x = 0; x < 320; ++x)
                    row[x] = Uint32((x + frames) * 0x010203 + y * 0x030201);
            }
            SDL_UnlockTexture(tex);
        }
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(r, &ow, &oh);
        const int w = std::min(ow, oh * 4 / 3), h = w * 3 / 4;
        const SDL_Rect dst{(ow - w) / 2, (oh - h) / 2, w, h};
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, nullptr, &dst);
        if (period) {
            deadline += period;
            const long long t = now_ns();
            if (t < deadline)
                std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - t));
            else if (t - deadline > period)
                deadline = t;
        }
        SDL_RenderPresent(r);
        if (log) std::fprintf(log, "%lld 0\n", now_ns());
    }
    const double took = double(now_ns() - start) / 1e9;
    std::printf("renderer %s, %lld presents in %.2f s: %.2f a second\n", info.name, frames, took,
                double(frames) / took);
    if (log) std::fclose(log);
    SDL_Quit();
    return 0;
}
