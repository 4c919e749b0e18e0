// The MP4's picture, made here rather than by ffmpeg's filters: the frame
// brought to the video's size by the screen canvas's own layout, in BT.709
// limited-range Y'CbCr 4:2:0, the planes one after the other. ffmpeg's
// scalers ran on a thread of their own that held back the encoder's; here
// the work (a few ms a frame at 1080 lines, bench_capture) runs beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/pixmap.h"

// Where an output column or row takes its colour: between two source pixels
// a and b, weight/256 of the way to b.
struct video_tap {
    int32_t a, b;
    int32_t weight;
};

struct video_picture {
    int32_t width = 0, height = 0;          // the video's, both even
    int32_t src_w = 0, src_h = 0;           // the frames'
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the frame's rectangle, x1 and y1 past its end
    std::vector<video_tap> cols, rows;      // one per column and row of the rectangle
    // The frame in Y'CbCr at 8.8 fixed point, then each of its rows taken
    // to the video's width.
    std::vector<uint16_t> src, across;
};

// Sets up the picture of width x height (even) for frames of fw x fh under a
// UI_SCALING_ mode: blocks at the whole factor with nearest sampling, then
// linear to the fit where sharp asks for it; black round it.
void video_picture_init(video_picture* v, int32_t width, int32_t height, int32_t fw, int32_t fh,
                        uint32_t scaling);
// The picture's bytes: width * height * 3 / 2.
size_t video_picture_bytes(const video_picture* v);
// Makes the picture of one frame into out (video_picture_bytes long).
void video_picture_make(video_picture* v, const pixmap* frame, uint8_t* out);

// BT.709, limited range: one colour's Y', Cb and Cr at 8.8 fixed point.
void video_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint16_t out[3]);
