/*
 * Collects listing lines during a run and later cuts an excerpt around one finding. Each line goes
 * either straight into the kept store or into a ring of recent lines, which a finding moves over
 * to the store. Kept texts share one string, and sequence numbers reveal where lines were dropped
 * between them.
 */
#include "app/midi_text_store.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "app/finding_store.h"

namespace vormel::app {

void MidiTextStore::addLine(const core::TextLine& line) {
    const std::uint64_t sequence = handedOver_++;
    const auto track = static_cast<std::uint16_t>(line.track);
    // The ring is empty while this count runs, since noteFinding emptied it, so storing directly
    // keeps the lines in order.
    if (keepAfter_ > 0) {
        --keepAfter_;
        keep(sequence, line.text, line.tick, line.offset, track);
        return;
    }
    // A full ring gives up its oldest line: with start 0 and count 24, start becomes 1, count 23,
    // and the new line lands in slot (1 + 23) % 24 = 0, the one just freed.
    if (recentCount_ == kContextLines) {
        recentStart_ = (recentStart_ + 1) % kContextLines;
        --recentCount_;
    }
    Pending& p = recent_[(recentStart_ + recentCount_) % kContextLines];
    ++recentCount_;
    p.sequence = sequence;
    p.text.assign(line.text);
    p.tick = line.tick;
    p.offset = line.offset;
    p.track = track;
}

// Moves the ring to the store, oldest first, then restarts the count of lines to keep. A second
// finding soon after resets that count rather than adding to it, and no line is stored twice
// because the ring was emptied.
void MidiTextStore::noteFinding() {
    for (std::size_t k = 0; k < recentCount_; ++k) {
        const Pending& p = recent_[(recentStart_ + k) % kContextLines];
        keep(p.sequence, p.text, p.tick, p.offset, p.track);
    }
    recentCount_ = 0;
    keepAfter_ = kContextLines;
}

void MidiTextStore::clear() {
    *this = MidiTextStore();
}

// The view points into text_, so it holds only until the next line is kept or the store is
// cleared.
std::string_view MidiTextStore::text(std::size_t i) const {
    return std::string_view(text_).substr(lines_[i].textAt, lines_[i].textLength);
}

void MidiTextStore::keep(std::uint64_t sequence, std::string_view text, std::uint32_t tick,
                         std::uint32_t offset, std::uint16_t track) {
    const auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(text.size(), std::numeric_limits<std::uint32_t>::max()));
    // text_.size() is where this line's text will begin, so it must be read before the append.
    lines_.push_back({sequence, text_.size(), length, tick, offset, track});
    text_.append(text.substr(0, length));
}

std::vector<MidiTextStore::ExcerptLine> MidiTextStore::excerpt(const FindingStore& findings,
                                                               std::size_t finding,
                                                               std::size_t before,
                                                               std::size_t after) const {
    const StoredFinding& f = findings[finding];
    // The walk meets events in this order: by tick, then track, then place
    // in the track, so the lines stand sorted by it.
    const auto placeOf = [](const Line& l) { return std::tuple(l.tick, l.track, l.offset); };
    const auto place = f.structural()
                           ? std::tuple(std::uint32_t{0}, std::uint16_t{0}, std::uint32_t{0})
                           : std::tuple(f.tick, f.track, f.offset);
    const auto first = std::partition_point(lines_.begin(), lines_.end(),
                                            [&](const Line& l) { return placeOf(l) < place; });
    // The event's lines are the range from first up to last. For a structural finding it stays
    // empty, which brings in the quote below.
    auto last = first;
    if (!f.structural())
        while (last != lines_.end() && placeOf(*last) == place)
            ++last;
    const auto from = static_cast<std::size_t>(first - lines_.begin());
    const auto to = static_cast<std::size_t>(last - lines_.begin());

    // Lines of the file left out before line i: between two kept windows,
    // or before the first.
    const auto gapBefore = [this](std::size_t i) {
        // Sequence 30 right after 10 means 19 lines were dropped; a first kept line with a number
        // other than 0 has dropped lines before it.
        return i == 0 ? lines_[0].sequence != 0 : lines_[i].sequence != lines_[i - 1].sequence + 1;
    };
    // An event the file lists no line of (an error's) shows the finding's quote of it.
    const auto quote = [&] {
        std::string text(findings.eventText(finding));
        if (f.structural())
            text = " 1:1:0\t(the file's header: " + std::string(findings.field(finding)) + ")";
        return ExcerptLine{std::move(text), true, true, false};
    };
    std::vector<ExcerptLine> out;
    // Taking the smaller value keeps the unsigned subtraction from wrapping: from 5 with before 12
    // starts at 0.
    const std::size_t start = from - std::min(from, before);
    const std::size_t end = std::min(lines_.size(), to + after);
    for (std::size_t i = start; i < end; ++i) {
        // With no line of its own, the event is quoted just where its line would have stood.
        if (i == from && from == to)
            out.push_back(quote());
        out.push_back({std::string(text(i)), i >= from && i < to, false, gapBefore(i)});
    }
    // The loop stops short of from when nothing follows the event's place, or when after is 0, so
    // the quote is added last. This also covers an empty store.
    if (from == to && from == end)
        out.push_back(quote());
    return out;
}

}  // namespace vormel::app
