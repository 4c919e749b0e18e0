// Our stand-in for the sound library: an XM player with the library's calls
// (start-up, configuration, initialisation, background play, load, play, play
// status, stop, free, close). libopenmpt decodes; SDL2 audio plays. With no
// audio device a silent thread renders the song in real time and discards it,
// so the play status still advances; a device that goes away while playing
// hands the song to that thread where it stands, and takes it back where it
// then stands if it asks for sound again (it was only held up); one that is
// gone is looked for again every few seconds. In offline mode there is
// neither device nor thread: the caller renders the song itself with
// player_render.
#pragma once

#include <cstddef>
#include <cstdint>

struct music_status;
struct player_module;

// Offline output renders at this rate, whatever the device would use.
// A device is asked for 2048 frames (43 ms) a time: a sound server fed 512 at
// a time ran dry now and then on a busy machine. Such a block of several
// status steps is heard over several step periods, and its status is
// published step by step, as the sound goes (player.cpp).
enum : uint32_t { PLAYER_RATE = 48000, PLAYER_DEVICE_FRAMES = 2048, STATUS_STEP_FRAMES = 512 };

enum player_output : int {
    PLAYER_OUTPUT_NONE = 0,    // not initialised
    PLAYER_OUTPUT_DEVICE = 1,  // an SDL audio device
    PLAYER_OUTPUT_SILENT = 2,  // real-time renderer thread, sound discarded
    PLAYER_OUTPUT_OFFLINE = 3, // the caller renders with player_render
};

// Select offline rendering for the next player_init (before it; 0 goes back
// to real-time output).
void player_set_offline(int on);
// Real-time output without a device (before player_init; 0 goes back): the
// silent renderer plays, so the status keeps time as with a device.
void player_set_mute(int on);

int player_startup();                                // non-zero on success
int player_config();                                 // nothing to configure; non-zero
int player_init();                                   // opens the output; non-zero on success
int player_start_background_play(int);               // starts the output; non-zero on success
player_module* player_load_module(const char* file); // reads the file itself; null on failure
// Why the last player_load_module failed, in the system's or the decoder's
// words ("Permission denied", "not a regular file", ...); "" after a load that
// worked, or before any.
const char* player_load_error();
uint32_t player_play_module(player_module* module, int loop);    // play handle, 0 on failure
int player_get_play_status(uint32_t play, music_status* status); // 1 if play is current
void player_stop_module(uint32_t play);
void player_free_module(player_module* module);
void player_stop_background_play();
void player_close();

// Offline mode: renders frames of interleaved 16-bit stereo at PLAYER_RATE into
// out (silence where no song plays) and publishes the status. Returns the
// frames written, 0 outside offline mode.
size_t player_render(int16_t* out, size_t frames);

player_output player_output_in_use();
uint32_t player_rate(); // the output's sample rate, 0 before player_init
// Frames in a block of the real-time output, the device's or the silent one's
// (PLAYER_DEVICE_FRAMES unless set otherwise for a measurement); the device
// asks for one block a time.
uint32_t player_device_frames();

// When the last block was handed to the output: its song frames (counted since
// the song started playing) and the steady_clock time of the hand-over in ns.
// For measuring how far the status runs ahead of the sound.
struct player_block_timing {
    uint64_t end_frame;
    uint32_t frames;
    int64_t written_ns;
};
player_block_timing player_last_block();
// Where an audio device that went away left the song: its last block, which
// the silent output follows on from one block period later (the time is when
// the device was started, if it took no block since); all zero while the
// device opened last is not lost.
player_block_timing player_lost_device_block();

// 1 where the caller may load a song on a thread of its own while it does
// other work; 0 where the system runs no threads of ours (a page built
// without them), and the load has to happen on the caller's thread.
int player_threads();
