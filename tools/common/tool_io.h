// What every tool's command line and input share: GNU-style messages for
// mistakes, a checked standard output, and input read only from regular
// files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <getopt.h>
#include <string>
#include <vector>

// The message for what getopt_long returned as '?' or ':' (with opterr 0 and
// a leading ':' in the short options), as getopt would word it.
std::string tool_option_mistake(int opt, char* const* argv, const option* long_options);

// Prints "TOOL: MISTAKE" and the pointer to --help on standard error; 2.
int tool_usage_mistake(const char* tool, const std::string& mistake);

// Prints text on standard output; 0, or 1 with a message if it could not be
// written (a full disk). A closed pipe ends the tool by its signal, as it
// ends the other GNU tools.
int tool_print(const char* tool, const std::string& text);

// Flushes standard output; status, or 1 with a message if what was printed
// could not be written.
int tool_exit(const char* tool, int status);

// Opens a file for reading; refuses, without waiting, what is not a regular
// file (a FIFO, a device, a folder), and with follow false a final symbolic
// link too. Null with "PATH: reason" in error.
std::FILE* tool_open_regular(const std::string& path, std::string* error, bool follow = true);

// A regular file's whole contents.
bool tool_read_regular(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
