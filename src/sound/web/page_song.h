// What the browser's player adds to the player's calls. There is no module
// player in the page: the song was rendered at build time into a compressed
// file that the page decodes once and plays through Web Audio, and its
// position track (see sound/song_table.h) stands for the module. The player
// always renders offline, so the clock only moves when its caller advances
// it; in real time the caller advances it to the sound's own time.
#pragma once

#include <cstdint>

// Before music_play: 1 to play the song through the page's audio context
// (real time), 0 for silence (simulated time, the default).
void player_page_audio(int on);
// The song's time since it began to play at the moment the page's frame is
// drawn for, in audio frames (PLAYER_RATE a second), by the song's clock
// (sound/page_clock.h): the audio context's
// time while it plays; the page's clock where it does not (not started,
// held, absent). Never less than the last answer; 0 while no song plays.
int64_t player_page_song_frames();
// The audio context's own time on the song's time line (seconds since the
// song began, repeats counted) as player_page_song_frames last read it, or -1
// while it does not play; *read_at (may be null), the page's clock then, in
// seconds. For figures.
double player_page_audio_seconds(double* read_at);
// The song's clock's own seconds at the last player_page_song_frames; 0
// while no song plays. For figures.
double player_page_song_seconds();
