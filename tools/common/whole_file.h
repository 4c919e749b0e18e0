// A file that appears whole or not at all. It is written under a temporary
// name beside the final one (".NAME.tmpXXXXXX.EXT", so programs that go by
// the extension still know it), flushed to the disk, and renamed over the
// final name only once complete. On failure the temporary goes, a file
// already there keeps its bytes, and the message names the file with the
// system's reason. An interrupt removes the temporary too (tool_interrupt).
//
// The path is followed one part at a time, holding each folder open, so the
// folder checked is the folder written to. A symbolic link on the way is
// followed only where the kernel's protection for shared folders
// (fs.protected_symlinks) would follow it: the link is the user's own, or its
// folder's owner's, or its folder is not sticky and world-writable. Any other
// is refused: someone else's link in /tmp cannot send the file elsewhere.
//
// A final name that exists and is not a regular file (/dev/full, /dev/null,
// a FIFO) is written in place: renaming over a device would replace it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

struct whole_file {
    std::string name;   // as given; messages use it
    std::string target; // what the rename replaces, links followed
    std::string temp;   // where the bytes go; the target itself when in place
    bool in_place = false;
    std::FILE* file = nullptr;
    int error = 0; // the first errno; 0 while all is well
    // The folder the target is in, held open, and the names in it.
    int dir = -1;
    std::string base, temp_base;
    int temp_id = -1; // its entry in the interrupt's registry
};

// Creates the temporary and opens it for writing. A new file gets new_mode
// less the umask; a file replaced keeps its permissions.
bool whole_file_open(whole_file* w, const std::string& name, std::string* error);
bool whole_file_open(whole_file* w, const std::string& name, mode_t new_mode, std::string* error);
// Closes the stream but keeps the temporary, for another program to write to
// w->temp (ffmpeg); commit or abandon it after.
bool whole_file_hand_over(whole_file* w, std::string* error);
// Writes bytes; after a failure, writes nothing more and stays false.
bool whole_file_write(whole_file* w, const void* data, size_t bytes);
// Flushes, syncs and renames into place; false (and the temporary removed)
// if anything failed since open.
bool whole_file_commit(whole_file* w, std::string* error);
// Removes the temporary; the final name is left as it was.
void whole_file_abandon(whole_file* w);

// Makes a folder and those above it where missing, following links as a
// whole file's path follows them. False with "cannot make NAME: REASON", or
// the refused link, in error.
bool whole_file_folder(const std::string& name, std::string* error);

// "cannot write NAME: REASON".
std::string whole_file_message(const std::string& name, const std::string& reason);

// Why a link is not followed.
extern const char WHOLE_FILE_SHARED_LINK[];
