// The answer to --version of every program of the package, in GNU's form:
// the program and the package with its version, the copyright, the licence.
#pragma once

#include <string>

// program is the program's name; the package's is added after any other.
std::string version_text(const char* program);
