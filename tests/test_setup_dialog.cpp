// The setup dialog: its procedure without a window, the whole dialog driven
// by keys on SDL's dummy video, its failure paths and interrupts, and its
// face against a committed reference picture.
#include "shell/setup_dialog.h"

#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "sdl_events.h"

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

// A flag one thread sets and another waits for, with a deadline.
class event_flag {
  public:
    void set() {
        std::lock_guard<std::mutex> lock(m);
        on = true;
        cv.notify_all();
    }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, limit, [this] { return on; });
    }

  private:
    std::mutex m;
    std::condition_variable cv;
    bool on = false;
};

// A hang becomes a failure: the process ends if the scope is not left within
// a generous limit.
class deadline {
  public:
    explicit deadline(const char* what)
        : watchdog([this, what] {
              if (left.wait(std::chrono::seconds(60))) return;
              std::fprintf(stderr, "FAIL: %s did not end within 60 s\n", what);
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~deadline() {
        left.set();
        watchdog.join();
    }

  private:
    event_flag left;
    std::thread watchdog;
};

int32_t run_setup() {
    deadline d("setup_run");
    return setup_run();
}

// Takes the quit messages the dialog posts, so each case starts clean.
int drain_quits() {
    int quits = 0;
    ui_msg m;
    while (ui_peek_message(&m))
        if (m.message == UI_QUIT) ++quits;
    return quits;
}

struct clicks_case {
    std::vector<int32_t> commands;
    int32_t outcome; // what setup_run returns after these
    int quits;       // quit messages posted: the dialog ended
};

class SetupProcedure : public ::testing::TestWithParam<clicks_case> {};

TEST_P(SetupProcedure, CommandsGiveTheOutcome) {
    const clicks_case& c = GetParam();
    setup_dialog_procedure(nullptr, UI_COMMAND, SETUP_FULLSCREEN, 0);
    setup_dialog_procedure(nullptr, UI_COMMAND, SETUP_QUIT, 0);
    drain_quits();
    EXPECT_EQ(setup_dialog_procedure(nullptr, UI_INITDIALOG, 0, 0), 1);
    EXPECT_EQ(setup_outcome(), SETUP_WINDOW); // a fresh dialog, whatever the last one said
    // The notification code in the high half is not looked at.
    for (int32_t id : c.commands)
        EXPECT_EQ(setup_dialog_procedure(nullptr, UI_COMMAND, uintptr_t(id) | (1u << 16), 0), 0);
    EXPECT_EQ(setup_outcome(), c.outcome);
    EXPECT_EQ(drain_quits(), c.quits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupProcedure,
    ::testing::Values(clicks_case{{SETUP_RUN}, SETUP_WINDOW, 1},
                      clicks_case{{SETUP_FULLSCREEN, SETUP_WINDOW, SETUP_RUN}, SETUP_WINDOW, 1},
                      clicks_case{{SETUP_FULLSCREEN, SETUP_RUN}, SETUP_FULLSCREEN, 1},
                      clicks_case{{SETUP_FULLSCREEN, SETUP_QUIT}, SETUP_QUIT, 1},
                      clicks_case{{SETUP_QUIT}, SETUP_QUIT, 1},
                      // The close box and Escape send a cancel: the dialog stays.
                      clicks_case{
                          {SETUP_CANCEL, SETUP_FULLSCREEN, SETUP_CANCEL}, SETUP_FULLSCREEN, 0}));

TEST(SetupProcedure, OtherMessagesDoNothing) {
    setup_dialog_procedure(nullptr, UI_INITDIALOG, 0, 0);
    setup_dialog_procedure(nullptr, UI_COMMAND, SETUP_FULLSCREEN, 0);
    drain_quits();
    EXPECT_EQ(setup_dialog_procedure(nullptr, UI_KEYDOWN, 0x1B, 0), 0);
    EXPECT_EQ(setup_dialog_procedure(nullptr, UI_CLOSE, 0, 0), 0);
    EXPECT_EQ(setup_outcome(), SETUP_FULLSCREEN);
    EXPECT_EQ(drain_quits(), 0);
}

// The whole dialog on SDL's dummy video, driven by keys as a user would.
struct keys_case {
    const char* what;
    std::vector<SDL_Keycode> keys;
    int32_t outcome;
};

void PrintTo(const keys_case& c, std::ostream* os) {
    *os << c.what;
}

class SetupRun : public ::testing::TestWithParam<keys_case> {};

TEST_P(SetupRun, KeysEndTheDialogWithItsChoice) {
    ASSERT_EQ(dummy_video, 0);
    ASSERT_EQ(ui_init(), 1);
    drain_quits();
    // Waiting in SDL's queue until the dialog's own loop reads them; they go
    // to the newest shown window, the dialog.
    for (SDL_Keycode k : GetParam().keys) push_key(0, k, true);
    const uint32_t windows = ui_window_count();
    EXPECT_EQ(run_setup(), GetParam().outcome);
    EXPECT_EQ(ui_window_count(), windows); // dialog and host are gone
}

// The same dialog for a loop that cannot wait (the browser's): opened, then
// pumped by its caller; the same keys give the same choice.
TEST_P(SetupRun, PumpedByTheCallerGivesTheSameChoice) {
    ASSERT_EQ(dummy_video, 0);
    ASSERT_EQ(ui_init(), 1);
    drain_quits();
    const uint32_t windows = ui_window_count();
    ASSERT_EQ(setup_open(), 1);
    ui_pump();
    EXPECT_EQ(setup_ended(), 0); // nothing pressed yet
    for (SDL_Keycode k : GetParam().keys) push_key(0, k, true);
    ui_pump();
    EXPECT_EQ(setup_ended(), 1);
    EXPECT_EQ(setup_outcome(), GetParam().outcome);
    EXPECT_EQ(ui_window_count(), windows); // the dialog is gone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRun,
    ::testing::Values(keys_case{"Return", {SDLK_RETURN}, SETUP_WINDOW},
                      // Escape is the close box's cancel: the dialog stays.
                      keys_case{"EscapeThenReturn", {SDLK_ESCAPE, SDLK_RETURN}, SETUP_WINDOW},
                      // Tab twice reaches the checked radio button; Down checks the other.
                      keys_case{"FullscreenThenReturn",
                                {SDLK_TAB, SDLK_TAB, SDLK_DOWN, SDLK_RETURN},
                                SETUP_FULLSCREEN},
                      keys_case{"QuitThenReturn", {SDLK_DOWN, SDLK_RETURN}, SETUP_QUIT}),
    [](const auto& info) { return std::string(info.param.what); });

// The close box sends the cancel: the dialog stays and still takes keys.
TEST(SetupRunClose, CloseBoxLeavesTheDialogOpen) {
    ASSERT_EQ(ui_init(), 1);
    drain_quits();
    push_window_event(0, SDL_WINDOWEVENT_CLOSE); // to the newest shown window: the dialog
    push_key(0, SDLK_DOWN, true);                // Run to Quit
    push_key(0, SDLK_RETURN, true);
    EXPECT_EQ(run_setup(), SETUP_QUIT);
    EXPECT_EQ(ui_interrupted(), 0);
}

// The frame's width for a title: the content's own where the frame takes
// nothing from the title (SDL's dummy video here, X11's window managers);
// where the program draws the frame (Wayland's client-side decorations), room
// for the title, a character at a time, and the frame's buttons and margins.
struct frame_case {
    const char* what;
    const char* title;
    int32_t width;
    bool client_decorations;
    int32_t frame;
};

void PrintTo(const frame_case& c, std::ostream* os) {
    *os << c.what;
}

class FrameWidth : public ::testing::TestWithParam<frame_case> {
  protected:
    void TearDown() override { ui_test = {}; }
};

TEST_P(FrameWidth, LeavesTheTitleWhole) {
    const frame_case& c = GetParam();
    ASSERT_EQ(ui_init(), 1);
    ui_test.client_decorations = c.client_decorations;
    EXPECT_EQ(ui_frame_width(c.title, c.width), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameWidth,
    ::testing::Values(frame_case{"FrameOfTheSystem", "Vellumine Setup", 284, false, 284},
                      // 15 characters of 12 pixels, and 192 for the buttons and margins.
                      frame_case{"OwnFrame", "Vellumine Setup", 284, true, 372},
                      frame_case{"OwnFrameWideEnough", "Vellumine Setup", 568, true, 568},
                      // Letters beyond ASCII count once, not by their bytes.
                      frame_case{"CharactersNotBytes", "\xC3\x85\xC3\x84\xC3\x96", 10, true, 228},
                      frame_case{"NoTitle", nullptr, 10, true, 192}),
    [](const auto& info) { return std::string(info.param.what); });

// The SDL window titled title, or null.
SDL_Window* window_titled(const char* title) {
    for (uint32_t id = 1; id < 4096; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id);
            w && std::string(SDL_GetWindowTitle(w)) == title)
            return w;
    return nullptr;
}

// Where the frame needs more room than the face, the window is wider and the
// face keeps its size in the middle: the buttons are where they are drawn,
// so a click on Quit is Quit. Where it needs none, the window is the face's
// size, as ever.
class SetupFrame : public ::testing::TestWithParam<frame_case> {
  protected:
    void TearDown() override { ui_test = {}; }
};

TEST_P(SetupFrame, WidensAroundTheFace) {
    const frame_case& c = GetParam();
    ASSERT_EQ(ui_init(), 1);
    drain_quits();
    ui_test.client_decorations = c.client_decorations;
    ASSERT_EQ(setup_open(), 1);
    ui_pump();
    SDL_Window* sdl = window_titled("Vellumine Setup");
    ASSERT_NE(sdl, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, c.frame);
    EXPECT_EQ(h, SETUP_HEIGHT);
    // Quit's middle on the face: (225, 68).
    const int x = (c.frame - SETUP_WIDTH) / 2 + 225;
    push_button(0, SDL_BUTTON_LEFT, true, x, 68);
    push_button(0, SDL_BUTTON_LEFT, false, x, 68);
    ui_pump();
    EXPECT_EQ(setup_ended(), 1);
    EXPECT_EQ(setup_outcome(), SETUP_QUIT);
    drain_quits();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFrame,
    ::testing::Values(frame_case{"FrameOfTheSystem", "Vellumine Setup", SETUP_WIDTH, false, 284},
                      frame_case{"OwnFrame", "Vellumine Setup", SETUP_WIDTH, true, 372}),
    [](const auto& info) { return std::string(info.param.what); });

// Every step of the dialog that can fail: setup_run carries on as if Run had
// been pressed, and neither hangs nor leaves a window behind.
struct failure_case {
    const char* what;
    bool ui_test_switches::*fails;
    uint32_t windows_made; // up to the failure
};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.what;
}

class SetupFailure : public ::testing::TestWithParam<failure_case> {
  protected:
    void TearDown() override { ui_test = {}; }
};

TEST_P(SetupFailure, CarriesOnAsIfRun) {
    ASSERT_EQ(ui_init(), 1);
    drain_quits();
    // Keys that would choose Quit, were the dialog there.
    push_key(0, SDLK_DOWN, true);
    push_key(0, SDLK_RETURN, true);
    ui_test.*GetParam().fails = true;
    const uint32_t windows = ui_window_count(), made = ui_windows_made();
    EXPECT_EQ(run_setup(), SETUP_WINDOW);
    EXPECT_EQ(ui_windows_made() - made, GetParam().windows_made);
    EXPECT_EQ(ui_window_count(), windows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFailure,
    ::testing::Values(failure_case{"NoHostWindow", &ui_test_switches::no_hidden_window, 0},
                      failure_case{"NoDialogWindow", &ui_test_switches::no_shown_window, 1},
                      failure_case{"NoCanvas", &ui_test_switches::no_canvas, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// SIGINT, SIGTERM and SIGHUP end the dialog as Quit does, whichever thread
// they land on, before the dialog or while it waits for its next message.
struct interrupt_case {
    const char* what;
    int sig;
    bool before; // sent before the dialog starts, else once it shows
};

void PrintTo(const interrupt_case& c, std::ostream* os) {
    *os << c.what;
}

int watch_shown(void* shown, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SHOWN)
        static_cast<event_flag*>(shown)->set();
    return 1;
}

// Waits until the dialog's loop has read SDL's queue empty twice: the first
// time with the messages of its showing still to answer, the second with
// nothing left, so it sits in (or is about to enter) its wait for the next.
bool wait_until_idle() {
    static const uint32_t marker = SDL_RegisterEvents(1);
    for (int pass = 0; pass < 2; ++pass) {
        SDL_Event e{};
        e.type = marker;
        if (SDL_PushEvent(&e) != 1) return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (SDL_HasEvent(marker)) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

class SetupInterrupt : public ::testing::TestWithParam<interrupt_case> {
  protected:
    void SetUp() override {
        // As the program starts from a terminal, whatever started the tests.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
        ui_catch_interrupts();
        ASSERT_EQ(ui_init(), 1);
        drain_quits();
    }
    // Forgets the interrupt for the tests that follow.
    void TearDown() override { ui_catch_interrupts(); }
};

TEST_P(SetupInterrupt, EndsTheDialogAsQuit) {
    const interrupt_case& c = GetParam();
    const uint32_t windows = ui_window_count(), made = ui_windows_made();
    event_flag shown;
    SDL_AddEventWatch(watch_shown, &shown);
    if (c.before) kill(getpid(), c.sig);
    std::thread sender([&] {
        if (!c.before && shown.wait(std::chrono::seconds(60)) && wait_until_idle())
            kill(getpid(), c.sig);
    });
    const int32_t outcome = run_setup();
    if (!c.before) shown.set(); // the sender goes, should the dialog never have shown
    sender.join();
    SDL_DelEventWatch(watch_shown, &shown);
    EXPECT_EQ(outcome, SETUP_QUIT);
    EXPECT_EQ(ui_interrupted(), c.sig);
    EXPECT_EQ(ui_window_count(), windows);
    if (c.before) {
        EXPECT_EQ(ui_windows_made(), made); // no dialog at all
    }
    ui_msg m;
    EXPECT_EQ(ui_get_message(&m), 0); // every loop after it ends too
    EXPECT_EQ(m.message, UI_QUIT);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupInterrupt,
                         ::testing::Values(interrupt_case{"Sigint", SIGINT, false},
                                           interrupt_case{"Sigterm", SIGTERM, false},
                                           interrupt_case{"Sighup", SIGHUP, false},
                                           interrupt_case{"SigtermBeforeTheDialog", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A signal ignored when the program starts (nohup's SIGHUP) stays ignored.
TEST(Interrupts, AnIgnoredSignalStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    ui_catch_interrupts();
    kill(getpid(), SIGHUP);
    EXPECT_EQ(ui_interrupted(), 0);
    std::signal(SIGHUP, SIG_DFL);
    ui_catch_interrupts();
}

// A program whose main thread never comes back to look (stuck in a call to a
// display server that froze) is ended by the interrupt all the same, soon,
// with the status the signal gives: a child of the test is the program.
class StuckInterrupt : public ::testing::TestWithParam<int> {};

TEST_P(StuckInterrupt, EndsTheProgramWithTheSignalsStatus) {
    const int sig = GetParam();
    // Timed from the signal, not from the fork: a sanitizer's child takes
    // its while to start, which is none of the handler's doing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
        ui_catch_interrupts();
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(99);
        kill(getpid(), sig);
        for (;;) pause(); // the handler returns, and the wait goes on
    }
    close(ready[1]);
    pollfd wait_ready = {ready[0], POLLIN, 0};
    char byte = 0;
    const bool started = poll(&wait_ready, 1, 10000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    const auto sent = std::chrono::steady_clock::now();
    if (!started) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the child did not come to its signal";
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the interrupted program was still running after " << ms << " ms";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal back until the thread next calls into
    // it (a second and more in pause()): its timing is not the program's.
    EXPECT_LT(ms, 2000.0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckInterrupt, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// Reads an 8-bit RGB PNG; empty on failure.
std::vector<uint8_t> read_png(const std::string& path, int32_t* w, int32_t* h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> data(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, data.data(), 0, nullptr)) return {};
    *w = int32_t(img.width), *h = int32_t(img.height);
    return data;
}

void write_png(const std::string& path, const std::vector<uint8_t>& rgb, int32_t w, int32_t h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = uint32_t(w), img.height = uint32_t(h);
    img.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr));
}

// The face at start: GDI checked, Run focused and default. Compared with the
// committed picture; VELLUMINE_UPDATE_REFERENCE=1 writes it anew instead.
TEST(SetupDraw, MatchesTheReferencePicture) {
    static pixmap* pm = pixmap_create(SETUP_WIDTH, SETUP_HEIGHT, 0);
    ASSERT_NE(pm, nullptr);
    setup_draw(pm, SETUP_WINDOW, SETUP_RUN, 0);
    std::vector<uint8_t> rgb(size_t(SETUP_WIDTH) * SETUP_HEIGHT * 3);
    for (size_t i = 0; i < size_t(SETUP_WIDTH) * SETUP_HEIGHT; ++i)
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = uint8_t(pm->pixels[i] >> (8 * k));

    const std::string reference =
        std::string(VELLUMINE_SOURCE_DIR) + "/tests/data/setup_dialog.png";
    const char* update = std::getenv("VELLUMINE_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        write_png(reference, rgb, SETUP_WIDTH, SETUP_HEIGHT);
        GTEST_SKIP() << "wrote " << reference;
    }
    const std::string out = std::string(VELLUMINE_BUILD_DIR) + "/test-output";
    std::system(("mkdir -p '" + out + "'").c_str());
    write_png(out + "/setup_dialog.png", rgb, SETUP_WIDTH, SETUP_HEIGHT);

    int32_t w = 0, h = 0;
    const std::vector<uint8_t> want = read_png(reference, &w, &h);
    ASSERT_FALSE(want.empty()) << "missing " << reference;
    ASSERT_EQ(w, SETUP_WIDTH);
    ASSERT_EQ(h, SETUP_HEIGHT);
    EXPECT_TRUE(want == rgb) << "the dialog's face differs from " << reference << "; see " << out
                             << "/setup_dialog.png";
}

// Checking the other radio button and moving the focus change the face.
TEST(SetupDraw, StateShowsInTheFace) {
    static pixmap* a = pixmap_create(SETUP_WIDTH, SETUP_HEIGHT, 0);
    static pixmap* b = pixmap_create(SETUP_WIDTH, SETUP_HEIGHT, 0);
    ASSERT_TRUE(a && b);
    setup_draw(a, SETUP_WINDOW, SETUP_RUN, 0);
    setup_draw(b, SETUP_FULLSCREEN, SETUP_RUN, 0);
    // The radio marks sit at (22, 32) and (22, 65) in pixels.
    const auto dot = [](const pixmap* pm, int32_t y) {
        return pm->pixels[size_t(y + 6) * pm->width + 28];
    };
    EXPECT_NE(dot(a, 32), dot(b, 32));
    EXPECT_NE(dot(a, 65), dot(b, 65));
    EXPECT_EQ(dot(a, 65), dot(b, 32));
}

} // namespace
