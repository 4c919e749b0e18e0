// What the tests change in the shell: the list it runs.
#pragma once

#include <span>

#include "shell/demo.h"

// From the next start and pass on, the shell loads and steps this list in
// place of DEMO_LIST (whose records cannot be changed), so a test can run
// fake effects, or none. demo_use_list(DEMO_LIST) brings the demo's back.
void demo_use_list(std::span<const demo_entry> list);
