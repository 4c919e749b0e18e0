/*
 * Builds the text of a one-line progress display and redraws it on a terminal. The calls go in
 * order: progress_begin picks the stream and starts the timer, progress_show redraws as the run
 * moves on, and progress_end draws the last state and leaves the line. They share the
 * capture_progress, whose null out turns the later calls into no-ops. The total that gives the
 * percentage can come from progress_song_seconds, which loads the module through libopenmpt.
 */
#include "progress.h"

#include <libopenmpt/libopenmpt.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// m:ss, or h:mm:ss past an hour.
std::string clock_text(double seconds) {
    // Rounds down and holds negative times at zero, so 59.9 reads 0:59 and -1 reads 0:00.
    const auto s = int64_t(std::max(0.0, std::floor(seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", int(s / 3600), int(s / 60 % 60),
                      int(s % 60));
    else
        std::snprintf(text, sizeof text, "%d:%02d", int(s / 60), int(s % 60));
    return text;
}

} // namespace

std::string progress_line(double t, double total_seconds, double elapsed, bool finished) {
    std::string line = "song " + clock_text(t);
    if (total_seconds <= 0.0) return line + (finished ? ", done" : "");
    // A length that was only an estimate (the song's) may be passed: the
    // line then holds at 99 % until the run ends.
    const double done = finished ? 1.0 : std::min(t / total_seconds, 0.99);
    char text[64];
    std::snprintf(text, sizeof text, " of %s, %d %%", clock_text(total_seconds).c_str(),
                  int(done * 100.0));
    line += text;
    if (finished) return line + ", done";
    // Assumes the rest goes at the pace so far: 30 s of 120 s done in 10 s gives 10 * 0.75 / 0.25,
    // so 0:30 left. At zero done the division would have no meaning, so nothing is promised; the
    // 0.5 rounds to the nearest second.
    if (done > 0.0 && elapsed > 0.0)
        line += ", about " + clock_text(elapsed * (1.0 - done) / done + 0.5) + " left";
    return line;
}

void progress_begin(capture_progress* p, std::FILE* out, double total_seconds) {
    p->out = out && isatty(fileno(out)) ? out : nullptr;
    p->total_seconds = total_seconds;
    p->start = p->last = std::chrono::steady_clock::now();
}

namespace {

void draw(capture_progress* p, double t, bool finished) {
    const auto now = std::chrono::steady_clock::now();
    p->last = now;
    p->shown = true;
    const double elapsed = std::chrono::duration<double>(now - p->start).count();
    // Cleared to the end of the line, as it may be shorter than the last.
    std::fprintf(p->out, "\r%s\033[K",
                 progress_line(t, p->total_seconds, elapsed, finished).c_str());
    std::fflush(p->out);
}

} // namespace

void progress_show(capture_progress* p, double t) {
    if (!p->out) return;
    // The first call draws at once, as shown is still false; after that, calls within 250 ms of
    // the last drawing are dropped.
    if (p->shown && std::chrono::steady_clock::now() - p->last < std::chrono::milliseconds(250))
        return;
    draw(p, t, false);
}

void progress_end(capture_progress* p, double t) {
    if (!p->out) return;
    draw(p, t, true);
    std::fputs("\n", p->out);
    std::fflush(p->out);
    p->shown = false;
}

double progress_song_seconds(const std::string& song_file) {
    std::ifstream in(song_file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // A file that cannot be opened also ends up here, as no bytes.
    if (bytes.empty()) return 0.0;
    openmpt_module* mod =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) return 0.0;
    const double seconds = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);
    return seconds > 0.0 ? seconds : 0.0;
}
