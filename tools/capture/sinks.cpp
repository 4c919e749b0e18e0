#include "sinks.h"

#include "png_file.h"
#include "shell/demo.h"
#include "whole_file.h"

namespace {

// Whether --frames-at asked for frame n.
bool asked_for(const capture_sinks* s, uint32_t n) {
    return s->next_png < s->plan->png_frames.size() && s->plan->png_frames[s->next_png] == n;
}

std::string frame_file(const std::string& dir, uint32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", n);
    return (dir.empty() ? std::string() : dir + "/") + name;
}

// Writes frame n as a PNG if the plan asks for it; false if that failed.
bool png_frame(capture_sinks* s, const pixmap* out, const shown_frame& shown) {
    const capture_plan& plan = *s->plan;
    const bool wanted = asked_for(s, shown.n);
    if (!plan.every_png && !wanted) return true;
    const std::string file = frame_file(plan.frames_dir, shown.n);
    if (!png_write(file, s->rgb.data(), out->width, out->height, &s->error, false)) return false;
    s->pngs_written = true;
    if (wanted) {
        ++s->next_png;
        std::fprintf(s->report, "png %s: frame %u at %.3f s, scene %d%s, strip %s at row %d\n",
                     file.c_str(), shown.n, double(shown.n) / plan.fps, shown.scene,
                     shown.paused ? " (paused)" : "", strip.scroller_enabled ? "shown" : "hidden",
                     strip.scroller_row);
    }
    return true;
}

} // namespace

bool sinks_open(capture_sinks* s, const capture_options& opt, const capture_plan& plan,
                const pixmap* frame, std::FILE* report, std::string* error) {
    s->plan = &plan;
    s->report = report;
    if (!opt.wav_file.empty() && !wav_open(&s->wav, opt.wav_file, error)) return false;
    return opt.mp4_file.empty() ||
           mp4_begin(&s->mp4, opt.mp4_file, opt.fps, frame, {opt.video_height, opt.scaling}, error);
}

void sinks_audio(capture_sinks* s, const int16_t* audio, uint32_t frames) {
    if (s->wav.out.file && !wav_append(&s->wav, audio, frames)) {
        if (s->ok) s->error = wav_failure(&s->wav);
        s->ok = false;
    }
    std::string why;
    if (s->mp4.sound_encoder.in && !mp4_sound(&s->mp4, audio, frames, &why)) {
        if (s->ok) s->error = why;
        s->ok = false;
    }
}

void sinks_frame(capture_sinks* s, const pixmap* out, const shown_frame& shown) {
    if (s->plan->every_png || asked_for(s, shown.n)) pixmap_to_rgb(out, &s->rgb);
    if (!png_frame(s, out, shown) || (s->mp4.encoder.in && !mp4_frame(&s->mp4, out, &s->error)))
        s->ok = false;
}

bool sinks_close(capture_sinks* s, std::string* error) {
    // A failure in one output ends the others without putting them in place.
    bool ok = s->ok;
    *error = s->error;
    // The frames were each renamed into place unsynced: one sync for all.
    std::string why;
    if (s->pngs_written && !png_sync_folder(s->plan->frames_dir, &why) && ok)
        *error = why, ok = false;
    if (s->wav.out.file) {
        if (!ok)
            whole_file_abandon(&s->wav.out);
        else if (!wav_close(&s->wav, &why))
            *error = why, ok = false;
    }
    if (!s->mp4.file.empty()) ok = mp4_finish(&s->mp4, ok, error);
    return ok;
}

bool song_table_save(const std::string& file, song_table* table, int32_t repeat_order,
                     std::string* error) {
    // The repeat takes over a tick before the entry where its first order
    // shows: the order began somewhere inside that tick.
    size_t first = 0;
    while (first < table->entries.size() && table->entries[first].order != repeat_order) ++first;
    table->loop_from = uint32_t(first > 0 && first < table->entries.size() ? first - 1 : 0);
    const std::vector<uint8_t> bytes = song_table_bytes(*table);
    whole_file out;
    if (!whole_file_open(&out, file, error)) return false;
    whole_file_write(&out, bytes.data(), bytes.size());
    return whole_file_commit(&out, error);
}
