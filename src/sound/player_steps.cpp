#include "sound/player_steps.h"

namespace {

int fail_mask;

} // namespace

int player_step_fails(player_step step) {
    const int bit = 1 << step;
    if (!(fail_mask & bit)) return 0;
    fail_mask &= ~bit;
    return 1;
}

void player_fail_next(player_step step) {
    fail_mask |= 1 << step;
}

int player_startup() {
    return player_step_fails(PLAYER_STEP_STARTUP) ? 0 : 1;
}

int player_config() {
    return player_step_fails(PLAYER_STEP_CONFIG) ? 0 : 1;
}
