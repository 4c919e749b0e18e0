// The procedural slides: a Mandelbrot view and a sunset over the sea.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "draw.h"

namespace {

// A smooth blue-to-gold ramp, repeating.
rgb fractal_colour(double t) {
    // The first and last colours are equal, so the ramp repeats without a seam.
    const rgb ramp[] = {{8, 10, 40},    {20, 60, 150}, {90, 170, 230}, {240, 250, 255},
                        {250, 200, 80}, {190, 90, 20}, {60, 20, 40},   {8, 10, 40}};
    t = t - std::floor(t);
    const double at = t * 7;
    // Rounding can bring at to exactly 7, where ramp[i + 1] would run off the end. Capped at 6,
    // the mix then simply gives the last colour. For t = 0.5, at is 3.5: halfway from near-white
    // to gold.
    const int i = std::min(6, int(at));
    return mix(ramp[i], ramp[i + 1], at - i);
}

} // namespace

// Averages the colours of nine samples per pixel, not their iteration counts, so fine filaments
// come out smooth.
rgb_image art_fractal() {
    constexpr int W = 160, H = 120, S = 3;
    rgb_image img(W, H);
    // Seahorse valley, where the spirals curl.
    const double cx = -0.7453, cy = 0.1127, span = 0.0095;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double acc[3] = {0, 0, 0};
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx) {
                    const double re0 = cx + ((x + (sx + 0.5) / S) / W - 0.5) * span;
                    // Scaling by H / W keeps the pixels square in the plane: 0.0095 wide, 0.007125
                    // high.
                    const double im0 = cy + ((y + (sy + 0.5) / S) / H - 0.5) * span * H / W;
                    double re = 0, im = 0;
                    int n = 0;
                    constexpr int limit = 600;
                    while (n < limit && re * re + im * im < 256) {
                        // Held in t because the next line still needs the old re.
                        const double t = re * re - im * im + re0;
                        im = 2 * re * im + im0;
                        re = t;
                        ++n;
                    }
                    rgb c{0, 0, 0};
                    // Points that reach the limit stay black, including one that escapes on the
                    // very last step.
                    if (n < limit) {
                        // Makes the count continuous. Escaping at a squared length of 256 gives n
                        // - 2; a point one step later has about 65536 there and gives n - 3 with n
                        // one higher, the same value.
                        const double smooth = n + 1 - std::log2(std::log2(re * re + im * im));
                        // The root widens the bands as counts rise: the ramp first repeats near
                        // 21, then near 83.
                        c = fractal_colour(std::sqrt(smooth) * 0.22);
                    }
                    acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
                }
            img.at(x, y) = {uint8_t(acc[0] / (S * S) + 0.5), uint8_t(acc[1] / (S * S) + 0.5),
                            uint8_t(acc[2] / (S * S) + 0.5)};
        }
    return img;
}

// Painted back to front: sky, sun, mountains, then the sea, which must come last because it copies
// the finished rows above the horizon.
rgb_image art_sunset() {
    constexpr int W = 160, H = 120, horizon = 74;
    rgb_image img(W, H);
    const double sun_x = 80, sun_y = 58, sun_r = 24;

    // Sky from deep violet to a hot horizon.
    for (int y = 0; y < horizon; ++y) {
        const double t = double(y) / horizon;
        const rgb c = t < 0.55 ? mix({20, 8, 60}, {150, 30, 110}, t / 0.55)
                               : mix({150, 30, 110}, {255, 170, 60}, (t - 0.55) / 0.45);
        for (int x = 0; x < W; ++x) img.at(x, y) = c;
    }
    // The sun with the cut stripes, thicker towards its foot.
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot(x + 0.5 - sun_x, y + 0.5 - sun_y);
            const double below = (y - (sun_y - 4)) / sun_r;
            if (below > 0) {
                // Every sixth row from 54 starts a gap that widens with depth: row 60 alone, then
                // 66 and 67, then 72 and 73. The skip covers the whole row, glow included, leaving
                // plain sky.
                const double phase = std::fmod(y - (sun_y - 4), 6.0);
                if (phase < below * 3.2) continue;
            }
            // Soft rim one pixel wide: full up to d = 23.5, half at 24, none from 24.5, where the
            // glow takes over.
            const double edge = std::clamp(sun_r - d + 0.5, 0.0, 1.0);
            if (edge <= 0) {
                // Glow around the disc.
                const double g = std::exp(-(d - sun_r) * 0.12) * 0.35;
                rgb& p = img.at(x, y);
                p = mix(p, {255, 210, 120}, g);
                continue;
            }
            const rgb sun =
                mix({255, 250, 170}, {255, 90, 60}, std::clamp((y - 34.0) / 36, 0.0, 1.0));
            img.at(x, y) = mix(img.at(x, y), sun, edge);
        }
    // Two ranges of mountains, the near one darker.
    for (int layer = 0; layer < 2; ++layer) {
        const rgb tone = layer ? rgb{30, 8, 44} : rgb{80, 24, 80};
        for (int x = 0; x < W; ++x) {
            double h = 0, amp = layer ? 18 : 12, freq = layer ? 0.035 : 0.05;
            // Four octaves, each half as high and about twice as fine, read from separate noise
            // rows so their bumps do not line up.
            for (int o = 0; o < 4; ++o, amp *= 0.5, freq *= 2.1)
                h += (art_noise(x * freq, layer * 9.7 + o * 3.1, 40 + layer) - 0.5) * 2 * amp;
            // Rows count downwards, so subtracting raises the ridge. The near range gets an extra
            // peak at x = 30, up to 15 rows high and gone by x = 0 and 60.
            const double ridge = horizon - (layer ? 6 : 12) - h * (layer ? 0.8 : 0.6) -
                                 (layer ? std::max(0.0, 30 - std::fabs(x - 30.0)) * 0.5 : 0);
            for (int y = 0; y < horizon; ++y) {
                // Share of the row below the ridge: for 60.25, row 60 gets 0.75 and lower rows 1.
                const double cover = std::clamp(y + 1 - ridge, 0.0, 1.0);
                if (cover > 0) img.at(x, y) = mix(img.at(x, y), tone, cover);
            }
        }
    }
    // The sea mirrors the sky, broken into ripples; the sun's path glitters.
    for (int y = horizon; y < H; ++y) {
        const double depth = double(y - horizon) / (H - horizon);
        for (int x = 0; x < W; ++x) {
            const double ripple = (art_noise(x * 0.09, y * 0.9, 77) - 0.5) * (3 + depth * 10);
            // Without ripple, row 74 mirrors 73 and row 119 mirrors 28. The clamp keeps ripples
            // off the sea rows, which are still being painted.
            const int my = std::clamp(int(2 * horizon - y - 1 + ripple), 0, horizon - 1);
            rgb c = mix(img.at(x, my), {10, 6, 40}, 0.35 + depth * 0.45);
            // The glitter widens towards the viewer, from 10 pixels at the horizon to about 35.
            const double path = std::exp(-std::pow((x - sun_x) / (10 + depth * 26), 2));
            const double glint = art_noise(x * 0.35, y * 1.7, 5);
            // Only noise peaks sparkle, and the weight stays below 1: at most 0.38 * 2.4 = 0.912.
            if (glint > 0.62) c = mix(c, {255, 200, 110}, path * (glint - 0.62) * 2.4);
            img.at(x, y) = c;
        }
    }
    return img;
}
