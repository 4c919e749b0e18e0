// What the browser's player adds to the player's calls. There is no module
// player in the page: the song was rendered at build time into a compressed
// file that the page's <audio id="song"> plays, and its position track (see
// sound/song_table.h) stands for the module. The player always renders
// offline, so the clock only moves when its caller advances it; in real time
// the caller advances it to the sound's own time.
#pragma once

#include <cstdint>

// Before music_play: 1 to play the song through the page's audio element
// (real time), 0 for silence (simulated time, the default).
void player_page_audio(int on);
// Whole ticks since the song began to play, by the audio element's time while
// it plays, by the wall clock while it does not (blocked, loading, absent),
// carrying on from where the sound was. Never less than the last answer; 0
// while no song plays.
uint64_t player_page_ticks();
// The audio element's own time on the song's time line (seconds since the
// song began, repeats counted), or -1 while it does not play. For figures.
double player_page_audio_seconds();
