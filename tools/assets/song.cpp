/*
 * Builds the song module from a folder of .song texts and saves it. song_compile reads the files,
 * has them parsed into a score, then adds an instrument made from a synthesised voice for each
 * definition. song_write runs it on the source tree's song folder and reports errors from either
 * step.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets.h"
#include "song_notation.h"
#include "song_synth.h"

#ifndef VELLUMINE_SOURCE_DIR
#define VELLUMINE_SOURCE_DIR "."
#endif

// out is untouched until parsing succeeds, but an unknown voice leaves it partly filled, so use it
// only when this returns 1.
int song_compile(const char* dir, xm_module& out, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".song") paths.push_back(e.path());
    if (ec) {
        error = std::string("cannot read ") + dir + ": " + ec.message();
        return 0;
    }
    if (paths.empty()) {
        error = std::string("no .song files in ") + dir;
        return 0;
    }
    // Directory order is unspecified; sorting hands the parser the files in the same order each
    // time.
    std::sort(paths.begin(), paths.end());
    std::vector<song_source_file> files;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in && !in.eof()) {
            error = "cannot read " + p.string();
            return 0;
        }
        files.push_back({p.filename().string(), text.str()});
    }
    song_score score;
    if (!song_parse(files, score, error)) return 0;
    out = std::move(score.module);
    // Several instruments may share a voice (a pad per stereo side): make each once.
    std::map<std::string, xm_instrument> made;
    for (const song_instrument_def& d : score.instruments) {
        auto it = made.find(d.voice);
        if (it == made.end()) {
            xm_instrument fresh;
            if (!song_synth(d.voice, fresh)) {
                error = "instrument " + d.name + ": no voice named '" + d.voice + "'";
                return 0;
            }
            it = made.emplace(d.voice, std::move(fresh)).first;
        }
        // A copy, so this definition's name, volume and panning do not leak into others that share
        // the voice.
        xm_instrument ins = it->second;
        ins.name = d.name;
        for (xm_sample& s : ins.samples)
            s.volume = uint8_t(d.volume), s.panning = uint8_t(d.panning);
        out.instruments.push_back(std::move(ins));
    }
    return 1;
}

int song_write(const char* path) {
    xm_module module;
    std::string error;
    std::string dir = std::string(VELLUMINE_SOURCE_DIR) + "/assets/song";
    // Saving is tried only after a successful compile, so error holds the message of the step that
    // failed.
    if (!song_compile(dir.c_str(), module, error) || !xm_save(module, path, error)) {
        std::fprintf(stderr, "vellumine-assets: song: %s\n", error.c_str());
        return 0;
    }
    return 1;
}
