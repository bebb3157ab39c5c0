#include "cli/interruption.h"

#include <atomic>
#include <cstddef>

namespace vormel::cli {

namespace {

// The handler's only work: a lock-free atomic is safe to set in it, and the
// songs' threads read it between events.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteSignal(int signal) {
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

}  // namespace

int caughtSignal() {
    return caught.load(std::memory_order_relaxed);
}

std::string_view signalName(int signal) {
    switch (signal) {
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

int interruptedExit(int signal, std::ostream& err) {
    err << "vormel: interrupted by " << signalName(signal)
        << "; no output of the songs being checked was replaced\n"
        << std::flush;
    return 128 + signal;
}

SignalCatcher::SignalCatcher() {
    caught.store(0);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigfillset(&action.sa_mask);
    // A write to an output or to stdout that the signal breaks goes on: it
    // must not read as a full disk.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], nullptr, &saved_[i]) != 0 || saved_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

SignalCatcher::~SignalCatcher() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (installed_[i])
            ::sigaction(kSignals[i], &saved_[i], nullptr);
}

}  // namespace vormel::cli
