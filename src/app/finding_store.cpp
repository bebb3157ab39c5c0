/*
 * Packs each finding into a fixed-size row and appends its four texts to one shared string, then
 * hands them back as views. The writer and the readers agree on one order of texts, and a reader
 * finds its text by adding up the lengths before it. The views point into the shared string, so a
 * later add() or clear() may leave them dangling.
 */
#include "app/finding_store.h"

#include <algorithm>
#include <limits>

namespace vormel::app {

namespace {

template <class Length>
Length clampedLength(std::string_view text) {
    // A text longer than its length field can count is cut, not wrapped: a position of 300 bytes
    // is stored as 255.
    return static_cast<Length>(
        std::min<std::size_t>(text.size(), std::numeric_limits<Length>::max()));
}

}  // namespace

void FindingStore::add(const core::Finding& finding) {
    StoredFinding row;
    row.textAt = text_.size();
    row.tick = finding.tick;
    row.offset = finding.offset;
    row.length = finding.length;
    row.rule = static_cast<std::uint16_t>(finding.rule);
    row.track = static_cast<std::uint16_t>(finding.track);
    row.channel = static_cast<std::uint8_t>(finding.channel);
    row.severity = finding.severity;
    row.countsAsError = finding.countsAsError;

    const std::string_view position = finding.position();
    const std::string_view message = finding.message();
    row.positionLength = clampedLength<std::uint8_t>(position);
    row.eventLength = clampedLength<std::uint32_t>(finding.eventText);
    row.messageLength = clampedLength<std::uint32_t>(message);
    row.fieldLength = clampedLength<std::uint8_t>(finding.field);
    // This order must match the sums in the readers below, and each text is cut to its stored
    // length, or the texts after it would be read from the wrong place. With lengths 5, 20 and 30
    // the field starts at textAt + 55.
    text_.append(position.substr(0, row.positionLength));
    text_.append(finding.eventText.substr(0, row.eventLength));
    text_.append(message.substr(0, row.messageLength));
    text_.append(finding.field.substr(0, row.fieldLength));
    rows_.push_back(row);
    ++counts_[static_cast<std::size_t>(finding.severity)];
}

void FindingStore::clear() {
    rows_.clear();
    text_.clear();
    counts_ = {};
}

std::string_view FindingStore::position(std::size_t i) const {
    const StoredFinding& r = rows_[i];
    return std::string_view(text_).substr(r.textAt, r.positionLength);
}

std::string_view FindingStore::eventText(std::size_t i) const {
    const StoredFinding& r = rows_[i];
    return std::string_view(text_).substr(r.textAt + r.positionLength, r.eventLength);
}

std::string_view FindingStore::message(std::size_t i) const {
    const StoredFinding& r = rows_[i];
    return std::string_view(text_).substr(r.textAt + r.positionLength + r.eventLength,
                                          r.messageLength);
}

std::string_view FindingStore::field(std::size_t i) const {
    const StoredFinding& r = rows_[i];
    return std::string_view(text_).substr(
        r.textAt + r.positionLength + r.eventLength + r.messageLength, r.fieldLength);
}

std::string eventFields(std::string_view eventText) {
    std::string out;
    // Starting at the first tab drops the position, and a text without a tab gives an empty
    // string. With tabs written as |, "1:1:0|On  |60" becomes "On 60".
    std::size_t start = eventText.find('\t');
    while (start != std::string_view::npos) {
        const std::size_t end = eventText.find('\t', start + 1);
        // Fields are padded with spaces for the report's columns.
        const std::string_view field = core::trimSpaces(eventText.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
        if (!field.empty()) {
            if (!out.empty())
                out.push_back(' ');
            out.append(field);
        }
        start = end;
    }
    return out;
}

}  // namespace vormel::app
