#include "mp4.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Splits a fixed command line on spaces.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        if (end > p) out.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    return out;
}

std::vector<std::string> encoder_args(const mp4_output* m, uint32_t fps, const pixmap* frame) {
    char size[32], scale[80];
    std::snprintf(size, sizeof size, "%dx%d", frame->width, frame->height);
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=neighbor,format=yuv420p",
                  frame->width * 3, frame->height * 3);
    std::vector<std::string> args =
        words("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24");
    for (const std::string& a :
         {std::string("-s"), std::string(size), std::string("-r"), std::to_string(fps),
          std::string("-i"), std::string("-"), std::string("-vf"), std::string(scale)})
        args.push_back(a);
    // Fixed threads and bit-exact flags: the same frames give the same bytes.
    for (const std::string& a : words("-c:v libx264 -preset medium -crf 16 -threads 2 "
                                      "-fflags +bitexact -flags:v +bitexact -map_metadata -1"))
        args.push_back(a);
    args.push_back(m->video_file);
    return args;
}

std::vector<std::string> join_args(const mp4_output* m) {
    std::vector<std::string> args = words("ffmpeg -hide_banner -loglevel error -y -i");
    args.push_back(m->video_file);
    args.push_back("-i");
    args.push_back(m->audio_file);
    for (const std::string& a : words("-map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k "
                                      "-fflags +bitexact -flags:a +bitexact -map_metadata -1 "
                                      "-movflags +faststart"))
        args.push_back(a);
    args.push_back(m->file);
    return args;
}

} // namespace

bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               std::string* error) {
    m->file = file;
    m->video_file = file + ".video.mp4";
    m->audio_file = file + ".audio.wav";
    if (!wav_open(&m->audio, m->audio_file, error)) return false;
    if (process_start(encoder_args(m, fps, frame), &m->encoder, error)) return true;
    wav_close(&m->audio);
    std::remove(m->audio_file.c_str());
    return false;
}

bool mp4_finish(mp4_output* m, bool ok, std::string* error) {
    const bool video_ok = process_finish(&m->encoder);
    const bool audio_ok = wav_close(&m->audio);
    if (ok && !video_ok) *error = "ffmpeg could not encode the frames", ok = false;
    if (ok && !audio_ok) *error = "cannot write " + m->audio_file, ok = false;
    if (ok) ok = process_run(join_args(m), error);
    std::remove(m->video_file.c_str());
    std::remove(m->audio_file.c_str());
    return ok;
}
