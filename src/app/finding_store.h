// The findings of one run as the desktop keeps them: each copied once, when
// the run hands it over, into a compact row and one block of text, so that a
// table of a hundred thousand reads them in place and copies nothing per cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_observer.h"

namespace vormel::app {

struct StoredFinding {
    std::size_t textAt = 0;  // where its texts start in the store's text block
    std::uint32_t tick = 0;
    std::uint32_t offset = 0;  // of its event in the file
    std::uint32_t length = 0;  // of its event's bytes; 0 when cut off
    std::uint32_t eventLength = 0;
    std::uint32_t messageLength = 0;
    std::uint16_t rule = 0;
    std::uint16_t track = 0;
    std::uint8_t channel = 0;  // 1-16; 0 for an event without one
    core::Severity severity = core::Severity::Info;
    bool countsAsError = false;
    std::uint8_t positionLength = 0;
    std::uint8_t fieldLength = 0;  // a structural finding's header field; 0 for an event's

    bool structural() const { return fieldLength != 0; }
};

class FindingStore {
public:
    // Copies what the table and the listing need; the record's texts may go after.
    void add(const core::Finding& finding);
    void clear();

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const StoredFinding& operator[](std::size_t i) const { return rows_[i]; }

    // "measure:beat:tick", without padding.
    std::string_view position(std::size_t i) const;
    // The event as the report files quote it, position first.
    std::string_view eventText(std::size_t i) const;
    // The message without its tag.
    std::string_view message(std::size_t i) const;
    std::string_view field(std::size_t i) const;

    std::size_t count(core::Severity severity) const {
        return counts_[static_cast<std::size_t>(severity)];
    }

private:
    std::vector<StoredFinding> rows_;
    std::string text_;
    std::array<std::size_t, 3> counts_{};
};

// The event's command and values: its text after the position, the fields
// apart by spaces. Empty for a structural finding.
std::string eventFields(std::string_view eventText);

}  // namespace vormel::app
