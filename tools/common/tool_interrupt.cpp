#include "tool_interrupt.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct registry {
    std::recursive_mutex lock;
    const char* tool = "";
    std::vector<std::string> planned;
    std::map<int, std::pair<int, std::string>> temps; // id: folder, name in it
    int next_id = 0;
    std::set<pid_t> children;
    bool mask_saved = false;
    sigset_t start_mask; // what the children get
};

// Never destroyed: the interrupt's thread may use it while main returns. Not
// on the heap: it must be there when memory is short from the start.
registry& reg() {
    alignas(registry) static unsigned char storage[sizeof(registry)];
    static registry* r = new (storage) registry;
    return *r;
}

const char* signal_name(int sig) {
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void say(const std::string& text) {
    [[maybe_unused]] const ssize_t n = write(2, text.data(), text.size());
}
void say(const char* text) {
    [[maybe_unused]] const ssize_t n = write(2, text, std::strlen(text));
}

[[noreturn]] void clean_up_and_end(int sig) {
    registry& r = reg();
    r.lock.lock(); // kept: nothing more is made or renamed from here
    // Children first, so none of them writes a file after it is removed.
    for (pid_t pid : r.children) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (const auto& [id, temp] : r.temps) unlinkat(temp.first, temp.second.c_str(), 0);
    // On a terminal, over a progress line the tool may have been rewriting.
    if (isatty(2)) say("\r\033[K");
    try {
        say(tool_interrupt_line(r.tool, sig) + "\n");
    } catch (const std::bad_alloc&) {
        // Short of memory, the line without the names.
        for (const char* part : {r.tool, ": interrupted by ", signal_name(sig), "\n"}) say(part);
    }
    _exit(128 + sig);
}

sigset_t caught;

void* take_signals(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&caught, &sig) == 0) clean_up_and_end(sig);
    }
}

} // namespace

tool_interrupt_hold::tool_interrupt_hold() {
    reg().lock.lock();
}
tool_interrupt_hold::~tool_interrupt_hold() {
    reg().lock.unlock();
}

void tool_interrupt_catch(const char* tool) {
    registry& r = reg();
    r.tool = tool;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
    }
    if (pthread_sigmask(SIG_BLOCK, &set, &r.start_mask) != 0) return;
    caught = set;
    // A small stack of its own: under a tight address-space limit the
    // default 8 MiB could not be had, and the tool should still run.
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(&thread, &attr, take_signals, nullptr) == 0;
    pthread_attr_destroy(&attr);
    // Without the thread, the signals end the tool the system's way.
    if (!started) pthread_sigmask(SIG_SETMASK, &r.start_mask, nullptr);
    r.mask_saved = started;
}

void tool_output_planned(const std::string& name) {
    const tool_interrupt_hold hold;
    reg().planned.push_back(name);
}

void tool_output_written(const std::string& name) {
    const tool_interrupt_hold hold;
    std::vector<std::string>& p = reg().planned;
    p.erase(std::remove(p.begin(), p.end(), name), p.end());
}

int tool_temp_hold(int dirfd, const std::string& name) {
    const tool_interrupt_hold hold;
    registry& r = reg();
    const int id = r.next_id++;
    r.temps[id] = {dirfd, name};
    return id;
}

void tool_temp_forget(int id) {
    const tool_interrupt_hold hold;
    reg().temps.erase(id);
}

int tool_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                char* const argv[], char* const envp[]) {
    registry& r = reg();
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    if (r.mask_saved)
        mask = r.start_mask;
    else
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    const tool_interrupt_hold hold;
    const int rc = posix_spawnp(pid, file, actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) r.children.insert(*pid);
    return rc;
}

int tool_wait(pid_t pid) {
    // Waited for without reaping, so the pid cannot go to another process
    // while the interrupt could still kill it.
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const tool_interrupt_hold hold;
    reg().children.erase(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::string tool_interrupt_line(const char* tool, int sig) {
    const tool_interrupt_hold hold;
    std::string line = std::string(tool) + ": interrupted by " + signal_name(sig);
    std::vector<std::string> names;
    for (const std::string& n : reg().planned)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    for (size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "; not written: ") + names[i];
    return line;
}
