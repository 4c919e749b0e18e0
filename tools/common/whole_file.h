// A file that appears whole or not at all. It is written under a temporary
// name beside the final one (".NAME.tmpXXXXXX.EXT", so programs that go by
// the extension still know it), flushed to the disk, and renamed over the
// final name only once complete. On failure the temporary goes, a file
// already there keeps its bytes, and the message names the file with the
// system's reason.
//
// A final name that exists and is not a regular file (/dev/full, /dev/null,
// a FIFO) is written in place: renaming over a device would replace it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct whole_file {
    std::string name;   // as given; messages use it
    std::string target; // what the rename replaces (a symlink's target)
    std::string temp;   // where the bytes go; the target itself when in place
    bool in_place = false;
    std::FILE* file = nullptr;
    int error = 0; // the first errno; 0 while all is well
    // False: the commit renames without syncing first, for a caller that
    // writes many files and syncs their folder once when done.
    bool sync = true;
};

// Creates the temporary and opens it for writing.
bool whole_file_open(whole_file* w, const std::string& name, std::string* error);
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

// "cannot write NAME: REASON".
std::string whole_file_message(const std::string& name, const std::string& reason);
