// The song's events around its findings, as the MIDI text file lists them:
// the run hands over every line of that file whether or not the file is on,
// and the store keeps those within kContextLines of a finding's place, so
// that a long song with few findings costs little. Each line keeps the place
// of its event (tick, track, offset), by which a finding finds its line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_observer.h"

namespace vormel::app {

class FindingStore;

class MidiTextStore {
public:
    // Lines kept before and after each finding's place in the listing: more
    // than an excerpt shows, so that the event's own lines, which a check may
    // write after its finding, are among them.
    static constexpr std::size_t kContextLines = 24;

    // During the walk, in the order the run hands them over.
    void addLine(const core::TextLine& line);
    void noteFinding();
    void clear();

    std::size_t size() const { return lines_.size(); }
    std::string_view text(std::size_t i) const;

    struct ExcerptLine {
        std::string text;
        bool atEvent = false;  // a line of the finding's event
        bool quoted = false;   // the event has no line of its own (an error's): the finding's quote
        bool gapBefore = false;  // lines of the file left out before it
    };
    // Up to `before` lines before the finding's event and `after` after it
    // (lines of the event itself besides). A finding of the file's structure
    // stands before the first event.
    std::vector<ExcerptLine> excerpt(const FindingStore& findings, std::size_t finding,
                                     std::size_t before, std::size_t after) const;

private:
    struct Line {
        std::uint64_t sequence = 0;  // its number among all the lines handed over
        std::size_t textAt = 0;
        std::uint32_t textLength = 0;
        std::uint32_t tick = 0;
        std::uint32_t offset = 0;
        std::uint16_t track = 0;
    };
    struct Pending {
        std::uint64_t sequence = 0;
        std::string text;
        std::uint32_t tick = 0;
        std::uint32_t offset = 0;
        std::uint16_t track = 0;
    };
    void keep(std::uint64_t sequence, std::string_view text, std::uint32_t tick,
              std::uint32_t offset, std::uint16_t track);

    std::vector<Line> lines_;
    std::string text_;
    // The last lines not kept, oldest at recentStart_; their strings are
    // reused, so a line that is not kept costs no allocation.
    std::array<Pending, kContextLines> recent_{};
    std::size_t recentStart_ = 0;
    std::size_t recentCount_ = 0;
    std::size_t keepAfter_ = 0;  // lines still to keep after the last finding
    std::uint64_t handedOver_ = 0;
};

}  // namespace vormel::app
