// Where a capture's frames and sound go as the run makes them: PNG frames,
// a WAV file and the MP4 encoder; and, once the run is over, the song table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/pixmap.h"
#include "mp4.h"
#include "options.h"
#include "output.h"
#include "plan.h"
#include "sound/song_table.h"

struct capture_sinks {
    const capture_plan* plan = nullptr;
    std::FILE* report = nullptr; // takes a line for each frame --frames-at asked for
    wav_writer wav;
    mp4_output mp4;
    std::vector<uint8_t> rgb;
    size_t next_png = 0; // the next of plan->png_frames still to come
    bool pngs_written = false;
    bool ok = true;    // false once a write failed: the run stops there
    std::string error; // what failed
};

// Opens the WAV and starts the MP4 encoder, as the options ask; frame gives
// the picture's size.
bool sinks_open(capture_sinks* s, const capture_options& opt, const capture_plan& plan,
                const pixmap* frame, std::FILE* report, std::string* error);

// The sound of whole ticks, 16-bit stereo.
void sinks_audio(capture_sinks* s, const int16_t* audio, uint32_t frames);

// What a pass showed: the scene as it stood when the pass began.
struct shown_frame {
    uint32_t n;
    int32_t scene;
    bool paused;
};
void sinks_frame(capture_sinks* s, const pixmap* out, const shown_frame& shown);

// Closes the WAV and finishes the MP4; false with the first failure in error.
bool sinks_close(capture_sinks* s, std::string* error);

// Writes the song table whose song went back to repeat_order.
bool song_table_save(const std::string& file, song_table* table, int32_t repeat_order,
                     std::string* error);
