// The step failures tests ask for with player_fail_next, kept one way for
// every player (player_steps.cpp, compiled in every build), together with
// the steps that have nothing to do but fail when asked: start-up and config.
#pragma once

#include "sound/player.h"
#include "sound/player_testing.h"

// 1 when a failure of the step was asked for: this call takes it, so the step
// fails once.
int player_step_fails(player_step step);
