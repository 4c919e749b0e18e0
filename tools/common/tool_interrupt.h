// An interrupted tool leaves nothing behind. From tool_interrupt_catch on,
// SIGINT, SIGTERM and SIGHUP (each unless it was ignored, as under nohup) end
// the tool from a thread of its own: the child processes it started are
// killed, every temporary still held is removed, one line on standard error
// says what was not written, and the status is 128 plus the signal (130,
// 143, 129).
//
// The signals are blocked in every thread and taken by that one with
// sigwait, so the clean-up runs as ordinary code. The registry below is
// shared with it under one lock: a temporary is created and registered, or
// renamed into place and forgotten, as one step.
#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>

// First thing in main, before any thread starts: threads inherit the mask.
void tool_interrupt_catch(const char* tool);

// An output the tool means to write, as the line names it; it counts as not
// written until tool_output_written with the same name.
void tool_output_planned(const std::string& name);
void tool_output_written(const std::string& name);

// A temporary file, name in the folder dirfd: removed if the tool is
// interrupted before tool_temp_forget(id). Negative when nothing was held.
int tool_temp_hold(int dirfd, const std::string& name);
void tool_temp_forget(int id);

// Held while a temporary is made or renamed, so an interrupt sees it either
// not yet made or registered, and either registered or in place. Nests.
struct tool_interrupt_hold {
    tool_interrupt_hold();
    ~tool_interrupt_hold();
    tool_interrupt_hold(const tool_interrupt_hold&) = delete;
    tool_interrupt_hold& operator=(const tool_interrupt_hold&) = delete;
};

// posix_spawnp, the child getting the signal mask the tool was started with;
// the child is killed if the tool is interrupted before tool_wait reaps it.
int tool_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                char* const argv[], char* const envp[]);
// Waits for a child of tool_spawnp and reaps it; its wait status, or -1.
int tool_wait(pid_t pid);

// The line an interrupt ends with, for the outputs still planned.
std::string tool_interrupt_line(const char* tool, int sig);
