// The command line's stand-in for the windowed display: report lines go to
// stdout (CR LF becomes a newline), message boxes to stderr.
#pragma once

#include <ostream>

#include "core/run_observer.h"

namespace vormel::cli {

class ConsoleObserver : public core::RunObserver {
public:
    ConsoleObserver(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void appendDisplayLine(std::string_view line) override {
        if (line.ends_with("\r\n"))
            line.remove_suffix(2);
        out_ << line << '\n';
        ++lines_;
    }
    int displayLineCount() const override { return lines_; }
    void clearDisplay() override { lines_ = 0; }
    void messageBox(std::string_view title, std::string_view text, core::MessageIcon) override {
        err_ << "vormel: " << title << ": " << text << '\n';
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    int lines_ = 0;
};

}  // namespace vormel::cli
