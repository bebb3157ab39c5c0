// The signals that end a command early (SIGINT, SIGTERM, SIGHUP). While a
// SignalCatcher lives, a signal only notes that it came: the songs' runs see
// it through their observer, stop at their next event and remove their
// temporaries, and the command ends with 128 + the signal's number.
#pragma once

#include <signal.h>

#include <iterator>
#include <ostream>
#include <string_view>

namespace vormel::cli {

// The first signal caught since the catcher was made; 0 when none.
int caughtSignal();

// "SIGINT", "SIGTERM" or "SIGHUP".
std::string_view signalName(int signal);

// Says on err that the command was interrupted and answers its exit status.
int interruptedExit(int signal, std::ostream& err);

class SignalCatcher {
public:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

    // Forgets any signal caught before. A signal the program was started
    // ignoring (nohup) stays ignored.
    SignalCatcher();
    // The actions from before it come back.
    ~SignalCatcher();
    SignalCatcher(const SignalCatcher&) = delete;
    SignalCatcher& operator=(const SignalCatcher&) = delete;

private:
    struct sigaction saved_[std::size(kSignals)] = {};
    bool installed_[std::size(kSignals)] = {};
};

}  // namespace vormel::cli
