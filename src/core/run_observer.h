// What a check run needs of the program around it: the display of report
// lines, message boxes, the progress window and its Abort button. The
// command line and the desktop program each implement it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vormel::core {

enum class MessageIcon { Stop, Exclamation };

enum class Severity : std::uint8_t { Error, Warning, Info };

// The text without the spaces that pad it on either side.
inline std::string_view trimSpaces(std::string_view text) {
    while (text.starts_with(' '))
        text.remove_prefix(1);
    while (text.ends_with(' '))
        text.remove_suffix(1);
    return text;
}

// One finding as a record, for front ends that keep findings as data rather
// than as display lines. Its texts point into the run's buffers: valid only
// during the call that hands it over. They are kept as the run has them and
// trimmed on asking: most findings are only counted.
struct Finding {
    int rule = 0;  // the message number; 0 for a finding of the file's structure
    Severity severity = Severity::Info;
    bool countsAsError = false;
    int track = 0;                    // from 0
    int channel = 0;                  // 1-16; 0 for an event without one
    std::uint32_t tick = 0;           // of the event being checked
    std::string_view paddedPosition;  // " M:B:T" of that event, padded with spaces
    std::uint32_t offset = 0;         // in the file: its status byte, or first data byte
    std::uint32_t length = 0;         // to the event's end (a header field's); 0 if cut off
    std::string_view eventText;       // as the report files hold it, position first
    std::string_view taggedMessage;   // the message as reported, its tag first
    std::string_view field;           // for a structural finding: the header field

    // "measure:beat:tick", no padding.
    std::string_view position() const { return trimSpaces(paddedPosition); }
    // The fields of the event text after the position, split at tabs;
    // tabs that only pad the line to its columns carry no field.
    std::vector<std::string_view> eventFields() const {
        std::vector<std::string_view> fields;
        std::size_t start = eventText.find('\t');
        if (start == std::string_view::npos)
            return fields;
        for (++start;;) {
            const std::size_t tab = eventText.find('\t', start);
            fields.push_back(eventText.substr(start, tab - start));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        while (!fields.empty() && fields.back().empty())
            fields.pop_back();
        return fields;
    }
    // The message without its tag and the spaces after it.
    std::string_view message() const {
        std::string_view m = taggedMessage;
        if (m.starts_with('<')) {
            const std::size_t close = m.find('>');
            if (close != std::string_view::npos)
                m.remove_prefix(close + 1);
            while (m.starts_with(' '))
                m.remove_prefix(1);
        }
        return m;
    }
};

// One line of the MIDI text file, handed over whether or not that file is
// switched on; placed like a finding of the event being checked, so that a
// front end can find a finding's line. The text is valid only during the call.
struct TextLine {
    std::uint32_t tick = 0;
    int track = 0;             // from 0
    std::uint32_t offset = 0;  // as Finding::offset
    std::string_view text;     // without its line end
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The display: report lines arrive whole, ending in CR LF.
    virtual void appendDisplayLine(std::string_view line) = 0;
    virtual int displayLineCount() const = 0;
    virtual void clearDisplay() = 0;

    virtual void messageBox(std::string_view title, std::string_view text, MessageIcon icon) = 0;

    // Progress window; the run works the same whether or not anything shows them.
    virtual void openProgress() {}
    virtual void showProgress(std::string_view /*text*/, unsigned /*measure*/) {}
    // Disables Abort, empties the "Measure :" label and shows the text.
    virtual void showProgressStatus(std::string_view /*text*/) {}
    virtual void closeProgress() {}

    // The look at the input queue between events: true once Abort was pressed.
    virtual bool abortPressed() { return false; }
    // True once the program is asked to end (a signal, say): asked between
    // events, between repair passes and before any output takes its name. An
    // interrupted run stops as on Abort, but removes its outputs and its
    // repaired copy instead of putting them in place.
    virtual bool interrupted() { return false; }

    virtual void setBusyCursor(bool /*busy*/) {}

    // Every finding, whether or not the display still takes lines; only for
    // an observer that takes findings (the run counts them in any case).
    virtual void finding(const Finding& /*finding*/) {}
    bool takesFindings() const { return takesFindings_; }

    // Whether a finding of a selected rule is reported; only asked of an
    // observer that filters findings. One it declines (a finding a baseline
    // holds, say) is left out as a finding of a rule not selected is.
    virtual bool keepsFinding(const Finding& /*finding*/) { return true; }
    bool filtersFindings() const { return filtersFindings_; }

    // Every line the MIDI text file would hold, in its order, the run
    // driver's own lines (header, "MTrk", "TrkEnd") among them; only for an
    // observer that takes them.
    virtual void textLine(const TextLine& /*line*/) {}
    bool takesTextLines() const { return takesTextLines_; }

protected:
    void setTakesFindings(bool takes) { takesFindings_ = takes; }
    void setFiltersFindings(bool filters) { filtersFindings_ = filters; }
    void setTakesTextLines(bool takes) { takesTextLines_ = takes; }

private:
    // Not asked by a virtual call: the run asks at every finding.
    bool takesFindings_ = false;
    bool filtersFindings_ = false;
    bool takesTextLines_ = false;
};

// An observer that keeps display lines in memory and records message boxes;
// used where no user watches (tests, batch callers).
class MemoryObserver : public RunObserver {
public:
    void appendDisplayLine(std::string_view line) override { lines.emplace_back(line); }
    int displayLineCount() const override { return static_cast<int>(lines.size()); }
    void clearDisplay() override { lines.clear(); }
    void messageBox(std::string_view title, std::string_view text, MessageIcon) override {
        boxes.push_back(std::string(title) + ": " + std::string(text));
    }
    bool abortPressed() override { return abortAfter >= 0 && ++abortPolls > abortAfter; }
    bool interrupted() override { return interruptAfter >= 0 && ++interruptPolls > interruptAfter; }

    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int abortAfter = -1;  // answer Abort once polled more than this many times; -1 never
    int abortPolls = 0;
    int interruptAfter = -1;  // the same for interrupted()
    int interruptPolls = 0;
};

}  // namespace vormel::core
