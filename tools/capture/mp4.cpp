#include "mp4.h"

#include "platform/canvas_memory.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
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

std::vector<std::string> encoder_args(const mp4_output* m, uint32_t fps, const pixmap* frame,
                                      const mp4_picture& picture) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", frame->width, frame->height);
    const std::string scale = mp4_filter(frame->width, frame->height, picture);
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
    args.push_back(m->video.temp);
    return args;
}

std::vector<std::string> join_args(const mp4_output* m) {
    std::vector<std::string> args = words("ffmpeg -hide_banner -loglevel error -y -i");
    args.push_back(m->video.temp);
    args.push_back("-i");
    args.push_back(m->audio.out.temp);
    for (const std::string& a : words("-map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k "
                                      "-fflags +bitexact -flags:a +bitexact -map_metadata -1 "
                                      "-movflags +faststart"))
        args.push_back(a);
    args.push_back(m->joined.temp);
    return args;
}

// Where the parts go: beside the MP4, on the same disk; in the temporary
// folder when the MP4 is a device or a FIFO.
std::string part_stem(const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return file;
    const size_t slash = file.rfind('/');
    return (std::filesystem::temp_directory_path() /
            (slash == std::string::npos ? file : file.substr(slash + 1)))
        .string();
}

void abandon_all(mp4_output* m) {
    whole_file_abandon(&m->video);
    whole_file_abandon(&m->audio.out);
    whole_file_abandon(&m->joined);
}

// Opens the parts and the MP4's temporary, each named in messages as the MP4.
bool open_files(mp4_output* m, std::string* error) {
    const std::string stem = part_stem(m->file);
    if (!whole_file_open(&m->joined, m->file, error) || !whole_file_hand_over(&m->joined, error))
        return false;
    if (!whole_file_open(&m->video, stem + ".video.mp4", error) ||
        !whole_file_hand_over(&m->video, error) || !wav_open(&m->audio, stem + ".audio.wav", error))
        return false;
    m->video.name = m->audio.out.name = m->file;
    return true;
}

} // namespace

std::string mp4_filter(int32_t fw, int32_t fh, const mp4_picture& picture) {
    const auto h = int32_t(picture.height);
    const int32_t w = (h * 4 / 3 + 1) & ~1; // even, for 4:2:0
    const ui_canvas_layout lay = ui_canvas_lay_out(w, h, fw, fh, picture.scaling);
    char text[256];
    // The same arithmetic as the screen's canvas: blocks at the whole factor
    // with nearest sampling, then linear to the fit where sharp asks for it.
    if (lay.smooth)
        std::snprintf(text, sizeof text, "scale=%d:%d:flags=neighbor,scale=%d:%d:flags=bilinear,",
                      fw * lay.factor, fh * lay.factor, lay.rect.w, lay.rect.h);
    else
        std::snprintf(text, sizeof text, "scale=%d:%d:flags=neighbor,", lay.rect.w, lay.rect.h);
    std::string filter = text;
    std::snprintf(text, sizeof text, "pad=%d:%d:%d:%d:black,format=yuv420p", w, h, lay.rect.x,
                  lay.rect.y);
    return filter + text;
}

bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               const mp4_picture& picture, std::string* error) {
    m->file = file;
    if (open_files(m, error) &&
        process_start(encoder_args(m, fps, frame, picture), &m->encoder, error))
        return true;
    abandon_all(m);
    return false;
}

bool mp4_finish(mp4_output* m, bool ok, std::string* error) {
    std::string why;
    const bool video_ok = process_finish(&m->encoder, &why);
    // A broken pipe says only that the encoder stopped: its own word says why.
    if (!video_ok && (ok || m->broken)) *error = whole_file_message(m->file, why);
    ok = ok && video_ok;
    if (ok) ok = wav_end(&m->audio, error);
    if (ok && !process_run(join_args(m), &why))
        *error = whole_file_message(m->file, why), ok = false;
    if (ok) ok = whole_file_commit(&m->joined, error);
    abandon_all(m);
    return ok;
}
