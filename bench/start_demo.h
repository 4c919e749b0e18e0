// The demo started for a benchmark as the shell starts it, from the build
// folder, where the pack and the song live.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "shell/demo.h"

// The build folder is the bench folder's parent; false when it cannot be
// made the working folder.
inline bool enter_build_folder() {
    std::error_code e;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", e);
    if (e) return false;
    std::filesystem::current_path(exe.parent_path().parent_path(), e);
    return !e;
}

// The shell's own start-up, with no dialog, from the build folder.
inline bool start_demo_in_build(const display_driver* driver, bool start_timer, demo_loop* loop) {
    if (!enter_build_folder()) return false;
    // The loaders' progress lines would break up the report.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(2, 1);
    const demo_options options = {
        .driver = driver,
        .setup_dialog = false,
        .start_timer = start_timer,
        .clock = nullptr,
    };
    const int ok = demo_start(&options, loop);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return ok;
}
