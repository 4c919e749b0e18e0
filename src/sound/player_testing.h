// What the tests of the player, and of what starts it, reach past its
// interface for. No production file includes this but the players' own.
#pragma once

// Fault injection: the next call of the named step fails once.
enum player_step : int {
    PLAYER_STEP_STARTUP = 1,
    PLAYER_STEP_CONFIG,
    PLAYER_STEP_INIT,
    PLAYER_STEP_BACKGROUND,
};
void player_fail_next(player_step step);
