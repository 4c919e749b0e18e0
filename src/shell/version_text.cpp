/*
 * Joins a program name, the shared version and a fixed licence notice into one newline-terminated
 * string, and leaves printing to the caller.
 */
#include "shell/version_text.h"

#include <cstring>

#include "shell/command_line.h"

std::string version_text(const char* program) {
    // The licence is the one dist/copyright gives the whole source.
    std::string text = program;
    // The comparison is exact, so "vellumine" stays bare while "vellumine-capture" becomes
    // "vellumine-capture (Vellumine)"; program must not be null.
    if (std::strcmp(program, "vellumine") != 0) text += " (Vellumine)";
    return text + " " + COMMAND_LINE_VERSION +
           "\n"
           "Copyright (C) 2026 Vellumine developers\n"
           "License CC0-1.0: CC0 1.0 Universal, a public domain dedication\n"
           "<https://creativecommons.org/publicdomain/zero/1.0/>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
