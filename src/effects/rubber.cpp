#include "effects/rubber.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "effects/effect.h"
#include "engine3d/math3d.h"

namespace {

constexpr uint32_t WHITE = 0x00FFFFFF;
constexpr float TURN_STEP = 0.02454369260617026f;    // 2 pi / 256
constexpr float WOBBLE_STEP = 0.009817477042468103f; // pi / 320 per tick

// Byte 3 carries the face number, which is all the encoder keeps.
constexpr uint32_t RENDER_COLOUR[12] = {0x01FF0000, 0x01FF0000, 0x0200FF00, 0x0200FF00,
                                        0x030000FF, 0x030000FF, 0x04FFFF00, 0x04FFFF00,
                                        0x05FF00FF, 0x05FF00FF, 0x0600FFFF, 0x0600FFFF};
// What each face number is painted in; 0 is the background.
constexpr uint32_t PALETTE[7] = {FRAME_BACKGROUND, 0x01C48080, 0x0280C480, 0x038080C4,
                                 0x04C4C480,       0x05C480C4, 0x0680C4C4};

uint8_t span_table[RUBBER_FRAMES][RUBBER_ROWS][RUBBER_RECORD];

demo_clock* scene_clock;
pixmap* frame;
renderer* small_renderer;
pixmap* small_frame;
poly* face;
float angle_x, angle_y, angle_z;
int32_t load_frame;
float phase;    // P: the frame the top row shows
float revealed; // R: rows shown so far
float wobble;   // a: drives the lag between rows
float wiped;    // E: rows wiped from the top
int wipe;

void render_frame() {
    pixmap_fill_rect(small_frame, 0, 0, small_frame->width, small_frame->height, FRAME_BACKGROUND);
    mat3 m;
    mat3_rotation(&m, angle_x, angle_y, angle_z);
    vec3 points[8];
    mat3_transform(points, CUBE_POINTS, 8, &m);
    for (vec3& p : points) p.z += 280.0f;

    face->flags = POLY_SOLID;
    face->hook = nullptr;
    face->vertex_floats = 3;
    face->uv_floats = 0;
    for (int32_t i = 0; i < 12; ++i) {
        face->vert0 = points[CUBE_TRIANGLES[i][0]];
        face->vert1 = points[CUBE_TRIANGLES[i][1]];
        face->vert2 = points[CUBE_TRIANGLES[i][2]];
        face->colour = RENDER_COLOUR[i];
        renderer_draw_poly(small_renderer, face); // faces turned away are culled
    }
}

// The first column from x on whose face number is not `face`, or `columns`.
int32_t next_change(const uint32_t* row, int32_t x, int32_t columns, uint8_t face) {
    const uint32_t same = uint32_t(face) << 24;
    // Most of a row is one face, and the load scans 256 frames of rows: a
    // block of pixels at a time becomes a byte for each, non-zero where the
    // face differs, in a loop the compiler turns into a few vector
    // operations; the lowest non-zero byte is the change.
    constexpr int32_t block = 16;
    for (; x + block <= columns; x += block) {
        uint8_t differ[block];
        for (int32_t i = 0; i < block; ++i) differ[i] = uint8_t((row[x + i] ^ same) >> 24);
        for (int32_t half = 0; half < block; half += 8) {
            uint64_t bytes;
            std::memcpy(&bytes, differ + half, 8);
            if (!bytes) continue;
            // The byte at the lowest address, whichever end of the word holds it.
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(bytes)
                                                                       : std::countl_zero(bytes);
            return x + half + bit / 8;
        }
    }
    while (x < columns && (row[x] & 0xFF000000u) == same) ++x;
    return x;
}

// Keeps, for each row, the first four places where the face number changes.
void encode_frame(int32_t k) {
    const int32_t rows = std::min<int32_t>(small_frame->height, RUBBER_ROWS);
    const int32_t columns = std::min<int32_t>(small_frame->width, 256); // columns fit a byte
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* record = span_table[k][y];
        const uint32_t* row = small_frame->pixels + small_frame->rows[y];
        uint8_t count = 0, last = 0;
        for (int32_t x = next_change(row, 0, columns, last); x < columns && count < RUBBER_CHANGES;
             x = next_change(row, x + 1, columns, last)) {
            const uint8_t face_number = uint8_t(row[x] >> 24);
            record[1 + count] = uint8_t(x);
            record[5 + count] = face_number;
            ++count;
            last = face_number;
        }
        record[0] = count;
    }
}

// Float position in the turn to a frame index; anything outside 0..255 (only
// a broken clock gets there) shows frame 0.
int32_t frame_at(float f) {
    return f >= 0.0f && f <= 255.0f ? int32_t(f) : 0;
}

void paint_row(int32_t y, const uint8_t* record) {
    const int32_t count = record[0];
    uint32_t* row = small_frame->pixels + small_frame->rows[y];
    const int32_t width = small_frame->width;
    for (int32_t s = 0; s + 1 < count; ++s) {
        const int32_t xs = record[1 + s], xe = std::min<int32_t>(record[2 + s], width);
        if (xe - xs < 1) continue;
        const uint8_t c = record[5 + s];
        mem_fill_words(row + xs, c < 7 ? PALETTE[c] : FRAME_BACKGROUND, uint32_t(xe - xs));
    }
}

void paint_rows(float delta) {
    const float d = 0.5f - 0.5f * std::cos(wobble);
    const int32_t rows = std::min<int32_t>(small_frame->height, RUBBER_ROWS);
    const int32_t n = std::min(revealed > 160.0f ? 160
                               : revealed > 0.0f ? int32_t(revealed)
                                                 : 0,
                               rows);
    float f = phase;
    for (int32_t y = 0; y < n; ++y) {
        if (float(y) > wiped) paint_row(y, span_table[frame_at(f)][y]);
        // 255, not 256: frame 255 shows only when the index is exactly 255.
        f += d;
        if (f > 255.0f) {
            f -= 255.0f;
        } else if (f < 0.0f) {
            f += 255.0f;
        }
    }
    phase += 0.5f * delta;
    if (revealed > 200.0f) wobble += WOBBLE_STEP * delta;
    revealed += delta;
    // A long stall can carry the phase past several turns: wrap it fully.
    if (phase > 255.0f) phase = std::fmod(phase, 255.0f);
    if (!(phase >= 0.0f)) phase = 0.0f;
    if (wipe) wiped += delta;
}

void draw_border() {
    const int32_t w = small_frame->width, h = small_frame->height;
    mem_fill_words(small_frame->pixels, WHITE, uint32_t(w));
    mem_fill_words(small_frame->pixels + small_frame->rows[h - 1], WHITE, uint32_t(w));
    for (int32_t y = 0; y < h; ++y) {
        small_frame->pixels[small_frame->rows[y]] = WHITE;
        small_frame->pixels[small_frame->rows[y] + w - 1] = WHITE;
    }
}

} // namespace

int rubber_load(demo_clock* clock, pixmap* f, renderer* r, pixmap* small) {
    scene_clock = clock;
    frame = f;
    small_renderer = r;
    small_frame = small;
    if (!face) face = poly_create(); // made once: a second load reuses it
    if (!face) return 0;
    angle_x = angle_y = angle_z = 0.0f;
    std::fill_n(&span_table[0][0][0], sizeof span_table, uint8_t{0});
    for (load_frame = 0; load_frame < RUBBER_FRAMES; ++load_frame) {
        render_frame();
        angle_x -= TURN_STEP;
        angle_y += TURN_STEP;
        encode_frame(load_frame);
    }
    phase = revealed = wobble = wiped = 0.0f;
    wipe = 0;
    return 1;
}

int rubber_step() {
    pixmap_fill_rect(small_frame, 0, 0, small_frame->width, small_frame->height, FRAME_BACKGROUND);
    paint_rows(scene_delta(scene_clock->frame_delta));
    draw_border();
    pixmap_blit(frame, 80, 40, small_frame, 0, 0, 160, 160);
    const uint32_t position = scene_clock->music.position.load(std::memory_order_relaxed);
    const uint32_t row = scene_clock->music.row.load(std::memory_order_relaxed);
    if (position > 16 && row > 32) wipe = 1; // stays set
    return wiped > 160.0f ? 0 : 1;
}

const uint8_t* rubber_row_record(int32_t frame_index, int32_t row) {
    return span_table[frame_index & (RUBBER_FRAMES - 1)][std::clamp(row, 0, RUBBER_ROWS - 1)];
}
