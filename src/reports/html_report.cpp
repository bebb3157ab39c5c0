/*
 * Gathers a run's findings into table rows and timeline markers, and builds the report page about
 * one song as a single HTML string. Findings come in one by one through addAnew, which keeps their
 * raw texts and joins findings of one lane and rule that lie close together into one marker.
 * finish then reduces the markers to their limit, drops rows no longer needed and converts the
 * texts to UTF-8, so it has to run before songPage. songPage passes one PageWriter through the
 * sections in page order, each appending to the same output string. Markers and table rows are
 * tied by a finding's ordinal, which is both the link target and the row's id.
 */
#include "reports/html_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/reporting.h"
#include "core/rule_catalogue.h"
#include "core/song_clock.h"
#include "reports/html_text.h"
#include "settings/settings_summary.h"

namespace vormel::reports {

using core::Severity;

namespace {

// Lane 0 is the song's own and lane n is channel n, so arrays with one slot per channel are read
// at lane - 1 while arrays of kLanes are read at the lane itself.
constexpr int kLanes = core::kTimelineChannels + 1;  // the channels and the song's own
constexpr auto kRules = static_cast<int>(settings::kRuleNumberLimit);

// Relies on the enumerators running from most to least severe: the smaller value wins, and equal
// values give the same result either way.
Severity moreSevere(Severity a, Severity b) {
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

// The event's fields after its position, without the tabs that only pad it.
std::string_view eventFields(std::string_view eventText) {
    // The first tab ends the position column. A text such as "1:1:0", tab, "90", tab, "60", tab,
    // tab gives "90", tab, "60": inner tabs stay because they separate the fields, and a text with
    // no tab has no fields.
    const std::size_t tab = eventText.find('\t');
    if (tab == std::string_view::npos)
        return {};
    std::string_view fields = eventText.substr(tab + 1);
    while (fields.ends_with('\t') || fields.ends_with(' '))
        fields.remove_suffix(1);
    return fields;
}

// The message without its tag and the spaces after it, as a finding's record gives it.
std::string_view untagged(std::string_view m) {
    core::Finding f;
    f.taggedMessage = m;
    return f.message();
}

}  // namespace

// latest_ is a flat table of kLanes rows by kRules columns, read at lane * kRules + rule. A slot
// holds the index in markers_ of that pair's newest marker, or kNoMarker while the pair has none.
PageFindings::PageFindings(Decode toUtf8)
    : toUtf8_(std::move(toUtf8)), latest_(static_cast<std::size_t>(kLanes * kRules), kNoMarker) {}

// Numbers the finding, lists it if it is among the first kListedAll, then counts it in the newest
// marker of its lane and rule or opens a new one. Ordinals start at 0 and follow the order of
// arrival. The count goes up first because list() takes its ordinal from count_ - 1.
void PageFindings::addAnew(const core::Finding& f) {
    const std::uint64_t ordinal = count_++;
    // Both values become array indexes here and again in timelineSection, so a rule outside the
    // table is counted at its nearest end and a channel outside 1 to kTimelineChannels goes to the
    // song's lane.
    const int rule = std::clamp(f.rule, 0, kRules - 1);
    const int lane = f.channel >= 1 && f.channel <= core::kTimelineChannels ? f.channel : 0;
    if (ordinal < kListedAll)
        list(f);

    // The buckets are widened until this tick's bucket number is below kMarkerBuckets. The number
    // has to be taken after the loop, since a widening changes both the shift and the buckets of
    // the markers already kept.
    while ((f.tick >> markerShift_) >= kMarkerBuckets)
        widenMarkers();
    const std::uint32_t bucket = f.tick >> markerShift_;
    std::uint32_t& latest = latest_[static_cast<std::size_t>(lane * kRules + rule)];
    // A finding before its lane's latest marker (none comes so) joins that marker.
    if (latest == kNoMarker || markers_[latest].bucket < bucket) {
        // The new marker gets its place and first finding here but not its count: the lines after
        // the block count this finding in the same way as one that joins an existing marker.
        FindingMarker m;
        m.lane = lane;
        m.rule = rule;
        m.severity = f.severity;
        m.firstTick = m.lastTick = f.tick;
        m.first = ordinal;
        m.bucket = bucket;
        latest = static_cast<std::uint32_t>(markers_.size());
        markers_.push_back(std::move(m));

        // Beyond the findings listed whole, each marker lists its first.
        if (ordinal >= kListedAll)
            list(f);
    }
    // This reference ends with the next call of widenMarkers, which replaces the whole vector, so
    // the marker must be fully updated before the limit is checked.
    FindingMarker& m = markers_[latest];
    ++m.count;
    m.severity = moreSevere(m.severity, f.severity);
    m.lastTick = std::max(m.lastTick, f.tick);
    // A shift of 31 leaves a 32-bit tick just the buckets 0 and 1, and a shift by 32 would be
    // undefined, so widening stops there. Example for the new threshold: 8000 markers merged to
    // 7000 are more than 6000, so the next merge waits for over 14000; merged to 5000, the
    // threshold is 2 * kMarkerLimit again.
    if (markers_.size() > widenAt_ && markerShift_ < 31) {
        const std::size_t before = markers_.size();
        widenMarkers();
        // So many lanes and rules that a merge leaves most markers as they
        // were: wait for twice as many before the next one.
        widenAt_ = markers_.size() > before / 4 * 3 ? 2 * markers_.size() : 2 * kMarkerLimit;
    }
}

// Ends the collecting. A second call does nothing, which matters because the loop below moves the
// raw texts out and puts converted ones in their place: running it again would cut fields off the
// event and convert the text twice.
void PageFindings::finish() {
    if (finished_)
        return;
    finished_ = true;
    while (markers_.size() > kMarkerLimit && markerShift_ < 31)
        widenMarkers();
    // Dropping rows before the loop saves converting texts that the page won't show. It comes
    // after the last widening, as that decides which findings still head a marker.
    dropUnmarked();
    for (PageFinding& p : listed_) {
        // The run's bytes, kept since the finding came: its event text and tagged message.
        const std::string eventText = std::move(p.event);
        std::string tagged = std::move(p.message);
        // The cutting is done on the run's own bytes and the conversion comes last. The message is
        // taken before the byte offset is added to the tagged text, so the offset shows in the
        // report line but not in the message column.
        p.event = toUtf8_(eventFields(eventText));
        p.message = toUtf8_(untagged(tagged));
        // A finding of the file's structure names its byte in the line, as the display does.
        if (!p.field.empty())
            tagged += " (byte " + std::to_string(p.offset) + ")";
        std::string line = core::displayLine(eventText, tagged);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        p.reportLine = toUtf8_(line);
    }
}

// Copies the finding's texts into strings of their own, still unconverted. Rows are appended in
// the order of their ordinals and dropUnmarked keeps that order, which the binary search in
// timelineSection depends on.
void PageFindings::list(const core::Finding& f) {
    PageFinding p;
    p.ordinal = count_ - 1;
    p.rule = f.rule;
    p.severity = f.severity;
    p.track = f.track;
    p.channel = f.channel;
    p.tick = f.tick;
    p.offset = f.offset;
    p.field = std::string(f.field);
    p.position = std::string(f.position());
    p.event = std::string(f.eventText);
    p.message = std::string(f.taggedMessage);
    listed_.push_back(std::move(p));
}

// Twice as wide buckets: the markers of one lane and rule in neighbouring
// buckets become one. Each lane's and rule's markers stand in the order of
// their buckets, so each merges into the last one kept of its kind.
void PageFindings::widenMarkers() {
    // The slots in latest_ are indexes into the old vector, so they are cleared and filled again
    // with indexes into merged while the markers are walked. Afterwards they fit markers_ once
    // merged has taken its place.
    ++markerShift_;
    std::fill(latest_.begin(), latest_.end(), kNoMarker);
    std::vector<FindingMarker> merged;
    merged.reserve(markers_.size());
    for (FindingMarker& m : markers_) {
        // Halving the bucket keeps it equal to the tick shifted by the new markerShift_. Tick 1000
        // is in bucket 62 at shift 4 and in bucket 31 at shift 5, so the ticks needn't be looked
        // at again.
        m.bucket >>= 1;
        std::uint32_t& latest = latest_[static_cast<std::size_t>(m.lane * kRules + m.rule)];
        if (latest == kNoMarker || merged[latest].bucket != m.bucket) {
            latest = static_cast<std::uint32_t>(merged.size());
            merged.push_back(std::move(m));
            continue;
        }
        // The count and the last tick cover both markers, and the more severe of the two decides
        // the shape drawn.
        FindingMarker& into = merged[latest];
        into.count += m.count;
        into.severity = moreSevere(into.severity, m.severity);
        // The ordinal and its tick move together, so that the marker stands at the very finding
        // its link leads to.
        if (m.first < into.first) {
            into.first = m.first;
            into.firstTick = m.firstTick;
        }
        into.lastTick = std::max(into.lastTick, m.lastTick);
    }
    markers_ = std::move(merged);
    // Listed findings whose markers merged away wait until there are as many
    // as markers: a sweep per merge would cost more than the rows.
    if (listed_.size() > kListedAll + 2 * markers_.size())
        dropUnmarked();
}

// Removes the rows past the first kListedAll that no marker names as its first. While no more than
// kListedAll findings have come, there are no such rows and the sweep is skipped.
void PageFindings::dropUnmarked() {
    if (count_ <= kListedAll)
        return;
    std::vector<std::uint64_t> firsts;
    for (const FindingMarker& m : markers_)
        if (m.first >= kListedAll)
            firsts.push_back(m.first);
    // Merging can leave the firsts in any order as far as this method knows, and the binary search
    // below needs them ascending. Firsts below kListedAll were left out since their rows stay in
    // any case.
    std::sort(firsts.begin(), firsts.end());
    std::erase_if(listed_, [&](const PageFinding& p) {
        return p.ordinal >= kListedAll &&
               !std::binary_search(firsts.begin(), firsts.end(), p.ordinal);
    });
}

namespace {

// The page's width in SVG units, the column of lane names, and the plot.
constexpr double kWidth = 1200;
// Lane names and notes are written to the left of this, from x 6 on.
constexpr double kPlotLeft = 132;
// 1200 - 132 - 12 = 1056 units for the whole song, leaving a margin of 12 at the right edge.
constexpr double kPlotWidth = kWidth - kPlotLeft - 12;

// A coordinate with at most one decimal, in the C locale whatever the
// process's: worked out in tenths as an integer, since a page of a long song
// writes a hundred thousand of them.
void appendNumber(std::string& out, double v) {
    // Rounds to the nearest tenth, and a whole number gets no decimal: 12.34 becomes 123 tenths
    // and "12.3", 5.0 becomes "5", and -0.04 rounds to 0 and is written without a sign.
    const long long tenths = std::llround(v * 10);
    // Subtracting in unsigned arithmetic gives the magnitude of the smallest long long too, where
    // a plain negation would overflow.
    const unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths)
                                                    : static_cast<unsigned long long>(tenths);
    // The longest result is a sign, 18 digits, the point and one decimal, 21 characters in all, so
    // to_chars has room for each value.
    char text[24];
    char* p = text;
    if (tenths < 0)
        *p++ = '-';
    p = std::to_chars(p, text + sizeof text, magnitude / 10).ptr;
    if (magnitude % 10 != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    out.append(text, p);
}

// The start of a drawing the page's width wide and height high, its tag left
// open for attributes of its own.
void openSvg(std::string& out, double height) {
    // The caller adds its attributes and the closing bracket. The view box has the same size as
    // the drawing, so one SVG unit is one pixel until a style scales it.
    out += "<svg viewBox=\"0 0 ";
    appendNumber(out, kWidth);
    out += ' ';
    appendNumber(out, height);
    out += "\" width=\"";
    appendNumber(out, kWidth);
    out += "\" height=\"";
    appendNumber(out, height);
    out += '"';
}

// "without message text" for a rule the message table does not hold.
std::string_view ruleMessage(int rule) {
    // Rule 0 is answered here, without asking the message table.
    if (rule == 0)
        return "the file's structure";
    std::string_view m = core::messageText(rule);
    if (m.starts_with('<')) {
        // Takes off a leading tag: in "<ERROR> text" the bracket is at 6, so seven characters go
        // and the space is trimmed after. Without a closing bracket, npos + 1 wraps to 0 and
        // nothing is removed.
        m.remove_prefix(std::min(m.size(), m.find('>') + 1));
        m = core::trimSpaces(m);
    }
    return m;
}

// A kept position as the page shows it: "measure:beat:tick", without the
// padding and the tab the report files give it.
std::string_view positionOf(const core::PositionSlot& slot) {
    // The slot is read up to its first NUL. The result points into the slot and is valid while the
    // slot stands unchanged.
    std::string_view text = slot.data();
    while (!text.empty() && (text.back() == '\t' || text.back() == ' '))
        text.remove_suffix(1);
    return core::trimSpaces(text);
}

// The number is written with groupedNumber and takes the singular for exactly 1, so 0 reads "0
// findings". The result isn't escaped; the words passed in have to be fit for the page.
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return groupedNumber(n) + " " + std::string(n == 1 ? one : many);
}

// The measure of a tick: exact from the measures kept, between them (in a
// song of thousands of measures) as far as their starts tell.
std::uint32_t measureOf(const core::SongTimeline& t, std::uint32_t tick) {
    // Finds the first measure that starts after the tick; the one before it holds the tick. A tick
    // before the first kept start, or an empty list, counts as measure 1.
    const auto after =
        std::upper_bound(t.measures.begin(), t.measures.end(), tick,
                         [](std::uint32_t at, const core::MeasureStart& m) { return at < m.tick; });
    if (after == t.measures.begin())
        return 1;
    const core::MeasureStart& start = *(after - 1);
    if (t.measureStride == 1)
        return start.measure;
    // Between two kept starts the measures are taken as equally long. With measure 5 at tick 7680
    // and measure 9 at 15360, tick 9600 gives 5 + 1920 * 4 / 7680 = 6. After the last kept start,
    // the song's end serves as the next one.
    const std::uint64_t nextTick = after != t.measures.end() ? after->tick : t.endTick + 1;
    const std::uint64_t nextMeasure =
        after != t.measures.end() ? after->measure : std::max(t.endMeasure, start.measure) + 1;
    // Keeps the divisor below above zero; the subtraction is unsigned and would wrap for a next
    // start that lies earlier.
    if (nextTick <= start.tick)
        return start.measure;
    return static_cast<std::uint32_t>(start.measure + (tick - start.tick) *
                                                          (nextMeasure - start.measure) /
                                                          (nextTick - start.tick));
}

// A lane of the timeline: where it stands and what it is called.
struct Lane {
    double top = 0;
    double height = 0;
    // In SVG, y grows downward, so the bottom is the larger value and the curves subtract their
    // height from it.
    double bottom() const { return top + height; }
};

// Draws the parts of the timeline on one common scale of ticks. It holds references to the
// timeline and the output string, so both must outlive it, and what it appends falls in order
// between the caller's own writes. SVG paints in that order, later elements over earlier ones.
class TimelineDrawing {
public:
    TimelineDrawing(const core::SongTimeline& t, std::string& out) : t_(t), out_(out) {
        // One tick more than the last gives the final tick a width of its own and keeps the
        // divisor in x() at 1 or more, even for an empty song.
        span_ = std::max<double>(static_cast<double>(t.endTick) + 1, 1);
    }

    // Ticks past the end are held at the right edge. With a span of 1920, tick 960 is at 132 +
    // 1056 / 2 = 660.
    double x(double tick) const { return kPlotLeft + kPlotWidth * std::min(tick, span_) / span_; }
    // The index may be one past the last bucket, which the callers use for the right end of a run;
    // x() holds it at the plot's edge.
    double bucketStart(std::size_t i) const {
        return x(static_cast<double>(i) * static_cast<double>(t_.bucketTicks()));
    }

    // Draws the empty box and its captions, so it has to come before the lane's curve or notes.
    // Both captions are escaped here, and an empty note writes no element.
    void laneFrame(const Lane& lane, std::string_view name, std::string_view note) {
        out_ += "<rect class=\"frame\" x=\"";
        appendNumber(out_, kPlotLeft);
        out_ += "\" y=\"";
        appendNumber(out_, lane.top);
        out_ += "\" width=\"";
        appendNumber(out_, kPlotWidth);
        out_ += "\" height=\"";
        appendNumber(out_, lane.height);
        out_ += "\"/>\n<text class=\"lane-name\" x=\"6\" y=\"";
        appendNumber(out_, lane.top + 13);
        out_ += "\">";
        appendEscaped(out_, name);
        out_ += "</text>\n";
        if (!note.empty()) {
            out_ += "<text x=\"6\" y=\"";
            appendNumber(out_, lane.top + 26);
            out_ += "\">";
            appendEscaped(out_, note);
            out_ += "</text>\n";
        }
    }

    // A step curve of one value per bucket, filled down to the lane's bottom.
    template <typename T>
    void area(const Lane& lane, const std::vector<T>& values, double top, std::string_view cls) {
        // Without values there is no curve, and a top of zero would divide by zero in the scale
        // below.
        if (values.empty() || top <= 0)
            return;
        // Four units stay free above the highest point, and values over top are held at top. In a
        // lane 84 high with a top of 80, the value 40 stands 40 units above the bottom.
        const auto y = [&](double v) {
            return lane.bottom() - (lane.height - 4) * std::min(v, top) / top;
        };
        out_ += "<path class=\"";
        out_ += cls;
        out_ += "\" d=\"M";
        appendNumber(out_, x(0));
        out_ += ' ';
        appendNumber(out_, lane.bottom());
        // No point of a lane has a negative y, so -1 makes the first bucket draw its step whatever
        // its value.
        double last = -1;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = y(static_cast<double>(std::max<T>(values[i], 0)));
            // A run of equal values needs no points of its own, since the next horizontal line
            // covers it. The values 2, 2, 5 write a step at buckets 0 and 2, which keeps the path
            // short for songs with long level stretches.
            if (v == last)
                continue;
            out_ += 'H';
            appendNumber(out_, bucketStart(i));
            out_ += 'V';
            appendNumber(out_, v);
            last = v;
        }
        // Carries the last level on to the end of the song, then goes down to the bottom so that Z
        // closes the filled shape along it.
        out_ += 'H';
        appendNumber(out_, x(span_));
        out_ += 'V';
        appendNumber(out_, lane.bottom());
        out_ += "Z\"/>\n";
    }

    // A dashed line across the lane at value, labelled at its right end.
    void limitLine(const Lane& lane, double value, double top, std::string_view label) {
        // This is the scale of area(), so top has to be the value given there or the line would
        // stand at the wrong height beside the curve.
        const double y = lane.bottom() - (lane.height - 4) * std::min(value, top) / top;
        out_ += "<line class=\"limit\" x1=\"";
        appendNumber(out_, kPlotLeft);
        out_ += "\" x2=\"";
        appendNumber(out_, kPlotLeft + kPlotWidth);
        out_ += "\" y1=\"";
        appendNumber(out_, y);
        out_ += "\" y2=\"";
        appendNumber(out_, y);
        out_ += "\"/>\n<text class=\"error\" text-anchor=\"end\" x=\"";
        appendNumber(out_, kPlotLeft + kPlotWidth - 4);
        out_ += "\" y=\"";
        // The label sits just above the line, but near the lane's top it is held 10 units below
        // the edge so that it doesn't run into the lane above.
        appendNumber(out_, std::max(y - 3, lane.top + 10));
        out_ += "\">";
        appendEscaped(out_, label);
        out_ += "</text>\n";
    }

    // The tempo's fastest and slowest per bucket as step lines; no line
    // before the first tempo.
    void tempo(const Lane& lane, std::uint16_t low, std::uint16_t high) {
        // The scale begins five BPM below the slowest tempo, or at 0, and ends five above the
        // fastest. With 120 to 140 it runs from 115 to 145; a constant 120 gives 115 to 125 and
        // stands in the middle of the lane.
        const double bottom = low > 5 ? low - 5.0 : 0.0;
        const double range = std::max(1.0, high + 5.0 - bottom);
        const auto y = [&](double bpm) {
            return lane.bottom() - 2 - (lane.height - 6) * (bpm - bottom) / range;
        };
        // The fastest values are drawn first. If the slowest are the same in each bucket, the
        // second line would lie exactly on the first and is left out.
        for (const std::vector<std::uint16_t>* values : {&t_.tempoHigh, &t_.tempoLow}) {
            if (values == &t_.tempoLow && t_.tempoLow == t_.tempoHigh)
                break;
            out_ += "<path class=\"tempo\" d=\"";
            bool drawing = false;
            double last = -1;
            for (std::size_t i = 0; i < values->size(); ++i) {
                const std::uint16_t bpm = (*values)[i];
                // Zero stands for a bucket without a tempo. It ends the stroke, and the next tempo
                // begins with a move instead of a line drawn across the gap.
                if (bpm == 0) {
                    drawing = false;
                    continue;
                }
                const double v = y(bpm);
                if (!drawing) {
                    out_ += 'M';
                    appendNumber(out_, bucketStart(i));
                    out_ += ' ';
                    appendNumber(out_, v);
                    drawing = true;
                } else if (v != last) {
                    out_ += 'H';
                    appendNumber(out_, bucketStart(i));
                    out_ += 'V';
                    appendNumber(out_, v);
                }
                last = v;
            }
            // Points are written just where the level changes, so the last level still has to be
            // drawn out to the end of the song.
            if (drawing) {
                out_ += 'H';
                appendNumber(out_, x(span_));
            }
            out_ += "\"/>\n";
        }
    }

    // Where a channel's keys sound: one box per run of buckets of the same
    // range, the lane spanning the channel's lowest to highest key.
    void notes(const Lane& lane, const std::vector<core::NoteRange>& ranges) {
        // A channel without sounding keys keeps its empty frame; the scale below needs a lowest
        // and a highest key.
        const core::NoteRange span = core::keySpan(ranges);
        if (span.empty())
            return;
        const int lowest = span.low, highest = span.high;
        // Three units stay free at the top and at the bottom, and the highest key counts as a full
        // row. In a lane 32 high with keys 60 to 72, 26 units over 13 keys give 2 units a key.
        const double unit = (lane.height - 6) / (highest - lowest + 1);
        const auto keyTop = [&](int key) { return lane.bottom() - 3 - (key - lowest + 1) * unit; };
        const auto keyBottom = [&](int key) { return lane.bottom() - 3 - (key - lowest) * unit; };
        out_ += "<path class=\"notes\" d=\"";
        std::size_t i = 0;
        while (i < ranges.size()) {
            const core::NoteRange r = ranges[i];
            std::size_t j = i + 1;
            // j ends one past the run of buckets with the same range, so its start is the run's
            // right edge. Empty ranges form runs too and are passed over without a box.
            while (j < ranges.size() && ranges[j].low == r.low && ranges[j].high == r.high)
                ++j;
            if (!r.empty()) {
                const double x0 = bucketStart(i);
                // At least half a unit wide, so that a single bucket still shows.
                const double x1 = std::max(bucketStart(j), x0 + 0.5);
                out_ += 'M';
                appendNumber(out_, x0);
                out_ += ' ';
                appendNumber(out_, keyTop(r.high));
                out_ += 'H';
                appendNumber(out_, x1);
                out_ += 'V';
                appendNumber(out_, keyBottom(r.low));
                out_ += 'H';
                appendNumber(out_, x0);
                out_ += 'Z';
            }
            i = j;
        }
        out_ += "\"/>\n";
    }

    double span() const { return span_; }

private:
    const core::SongTimeline& t_;
    std::string& out_;
    double span_ = 1;
};

// Carries the page's data and its growing text through the sections. The first four members are
// references, so what they name has to live until the page is finished, and songPage fills the
// members in this order.
struct PageWriter {
    const core::CheckRun& run;
    const PageFacts& facts;
    const PageFindings& findings;
    const core::SongTimeline& timeline;
    std::string out;

    // Neither argument is escaped here. Text from the song, the paths or the settings has to go
    // through escaped() before the call, while values with markup of their own, such as the muted
    // notes, are passed as they are.
    void row(std::string_view head, std::string_view escapedValue) {
        out += "<tr><th>";
        out += head;
        out += "</th><td>";
        out += escapedValue;
        out += "</td></tr>\n";
    }

    void header();
    void songFacts();
    void settingsFacts();
    void timelineSection();
    void rulesSection();
    void findingsSection();
};

// Takes what follows the last slash: "songs/a.mid" gives "a.mid", a path without a slash is
// returned whole, and one that ends in a slash gives an empty name.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void PageWriter::header() {
    out += "<header>\n<p class=\"muted\">Vormel check report</p>\n<h1>";
    appendEscaped(out, baseName(facts.path));
    out += "</h1>\n<p class=\"badges\">";
    const std::pair<std::string_view, int> badges[] = {
        {"error", facts.errors}, {"warning", facts.warnings}, {"info", facts.infos}};
    for (const auto& [name, count] : badges) {
        out += "<span class=\"badge ";
        out += name;
        // A count of zero adds a second class to the badge, so that the style can tell it from one
        // with findings.
        out += count == 0 ? " none\">" : "\">";
        out += plural(static_cast<std::uint64_t>(count), name, std::string(name) + "s");
        out += "</span>";
    }
    out += " <span class=\"status ";
    appendEscaped(out, facts.status);
    out += "\">";
    appendEscaped(out, facts.status);
    out += "</span>";
    if (!facts.reason.empty()) {
        out += ": ";
        appendEscaped(out, facts.reason);
    }
    out += "</p>\n";
    // The verdict in a sentence: where the findings stand and how far polyphony goes.
    std::string glance;
    // The range is taken from the markers because together they cover each finding counted, while
    // the listed rows may leave some out.
    if (findings.count() > 0) {
        std::uint32_t first = UINT32_MAX, last = 0;
        for (const FindingMarker& m : findings.markers()) {
            first = std::min(first, m.firstTick);
            last = std::max(last, m.lastTick);
        }
        const std::uint32_t from = measureOf(timeline, first), to = measureOf(timeline, last);
        glance +=
            plural(findings.count(), "finding", "findings") +
            (from == to ? " in measure " + std::to_string(from)
                        : " from measure " + std::to_string(from) + " to " + std::to_string(to)) +
            ". ";
    } else {
        glance += "No findings. ";
    }
    const core::CheckContext& ctx = run.ctx;
    // The peak and its position mean something only if the run counted polyphony; otherwise the
    // sentence is left out. A maximum below zero is shown as 0.
    if (timeline.polyphonyMeasured)
        glance += "Polyphony peaks at " + std::to_string(std::max(ctx.polyphonyMax, 0)) + " (" +
                  std::string(positionOf(ctx.polyphonyMaxPosition)) + "), limit " +
                  std::to_string(run.settings.polyphonyLimit) + ".";
    out += "<p>";
    appendEscaped(out, glance);
    out += "</p>\n</header>\n";
}

// Opens the two-column block and writes its first column, but leaves the block itself open.
// settingsFacts writes the second column and closes it, so the two have to run one right after the
// other.
void PageWriter::songFacts() {
    const core::CheckContext& ctx = run.ctx;
    out += "<div class=\"columns\">\n<div>\n<h2>The song</h2>\n<table class=\"facts\">\n";
    row("File", escaped(facts.path));
    row("Size", groupedNumber(run.image.size()) + " bytes");
    row("SMF format",
        std::to_string(run.results.smfFormat) + ", " + plural(ctx.trackCount, "track", "tracks"));
    row("Time base", std::to_string(ctx.division) + " ticks per quarter note");
    const auto text = [](const std::string& s) {
        return s.empty() ? std::string("<span class=\"muted\">none</span>") : escaped(s);
    };
    row("Title", text(facts.title));
    row("Copyright", text(facts.copyright));
    row("Length", "up to " + escaped(positionOf(core::positionText(ctx))) + ", " +
                      groupedNumber(timeline.endTick) + " ticks");
    // The tempo map as the information file keeps it: the first hundred changes.
    // A tempo and a time signature at one place make two entries there;
    // the later holds the state after both, and is the one shown.
    std::vector<const core::TempoHistoryEntry*> entries;
    // Each entry is compared with the last one kept, by the text of its position, so only entries
    // that follow one another directly are joined.
    for (int i = 0; i < ctx.tempoHistoryCount; ++i) {
        const core::TempoHistoryEntry& e = ctx.tempoHistory[i];
        if (!entries.empty() && std::string_view(entries.back()->position.data()) ==
                                    std::string_view(e.position.data()))
            entries.back() = &e;
        else
            entries.push_back(&e);
    }
    std::string tempoMap;
    constexpr std::size_t kShownInLine = 6;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const core::TempoHistoryEntry& e = *entries[i];
        // The first six entries stand in the cell, and the seventh opens a fold for itself and the
        // rest. Nine entries show six and "3 more changes". The fold is closed after the loop
        // under the same condition.
        if (i == kShownInLine)
            tempoMap += "<details><summary>" +
                        plural(entries.size() - kShownInLine, "more change", "more changes") +
                        "</summary>";
        else if (i > 0)
            tempoMap += "<br>";
        // The second byte is the power of two of the denominator: 6 and 3 give 6/8. A power of 8
        // or more shows 0 as the denominator.
        const std::uint8_t dd = e.timeSignatureBytes[1];
        tempoMap += escaped(positionOf(e.position)) + " &#8195;" +
                    std::to_string(e.timeSignatureBytes[0]) + "/" +
                    std::to_string(dd < 8 ? 1u << dd : 0u) + " &#8195;" +
                    (e.tempoBpm != 0 ? std::to_string(e.tempoBpm) + " BPM" : std::string("—"));
    }
    if (entries.size() > kShownInLine)
        tempoMap += "</details>";
    row("Tempo map",
        tempoMap.empty() ? "<span class=\"muted\">no tempo or time signature</span>" : tempoMap);
    row("Maximum polyphony",
        timeline.polyphonyMeasured
            ? std::to_string(std::max(ctx.polyphonyMax, 0)) + " at " +
                  escaped(positionOf(ctx.polyphonyMaxPosition))
            : std::string("<span class=\"muted\">not counted: the polyphony check is off</span>"));
    row("Maximum traffic",
        timeline.trafficMeasured
            ? plural(ctx.trafficMax, "event", "events") + " within " +
                  std::to_string(timeline.trafficWindowTicks) + " ticks at " +
                  escaped(positionOf(ctx.trafficMaxPosition))
            : std::string(
                  "<span class=\"muted\">not counted: the data traffic check is off</span>"));
    out += "</table>\n</div>\n";
}

void PageWriter::settingsFacts() {
    const settings::RunSettings& s = run.settings;
    out += "<div>\n<h2>Settings</h2>\n<table class=\"facts\">\n";
    std::string mode = s.runMode == settings::RunMode::Custom ? "custom" : "all checks";
    if (s.runMode == settings::RunMode::Custom) {
        std::string checks = settings::chosenChecks(s);
        // The slashes between the check names become commas, trailing ones are dropped, and the
        // loop below puts a space after each comma left: "a/b/" ends as "a, b".
        std::replace(checks.begin(), checks.end(), '/', ',');
        while (checks.ends_with(','))
            checks.pop_back();
        std::string listed;
        for (const char c : checks) {
            listed.push_back(c);
            if (c == ',')
                listed.push_back(' ');
        }
        mode += ": " + (listed.empty() ? std::string("none") : listed);
    }
    row("Mode", escaped(mode));
    row("Measures", s.measureRangeOn == 0 ? std::string("all")
                                          : "from " + std::to_string(s.measureFrom) + " to " +
                                                std::to_string(s.measureTo));
    std::string channels;
    if (s.trackSelectOn == 0) {
        channels = "all";
    } else {
        // Bit c - 1 of the mask stands for channel c, so a mask of 5 reads "1 3". An empty mask
        // leaves the text empty and shows as "none" below.
        for (int c = 1; c <= settings::kChannelCount; ++c)
            if (s.trackMask & (1u << (c - 1)))
                channels += (channels.empty() ? "" : " ") + std::to_string(c);
    }
    row("Channels", channels.empty() ? std::string("none") : channels);
    row("Voice list", facts.voiceList.empty()
                          ? std::string("<span class=\"muted\">none loaded: every note counts "
                                        "as one element</span>")
                          : escaped(facts.voiceList));
    row("Polyphony limit", std::to_string(s.polyphonyLimit) +
                               (s.validSustainOn != 0 ? ", sustained notes counted" : ""));
    // dataTrafficPercent is shown as a number of events, the same unit as the traffic curve and
    // its threshold line in the timeline.
    row("Data traffic", "more than " + std::to_string(s.dataTrafficPercent) + " events within " +
                            std::to_string(s.dataTrafficTicks) + " ticks");
    row("Tempo range", std::to_string(s.tempoLow) + "–" + std::to_string(s.tempoHigh) + " BPM");
    row("Low velocity", "up to " + std::to_string(s.lowVelocity));
    row("Short duration", std::to_string(s.shortDuration) + " ms");
    // The top bit switches the limit off, and the low seven bits hold the number of errors: 0x32
    // gives 50 errors, while 0x80 and above give none.
    row("Error limit", (s.errorControl & 0x80) != 0
                           ? std::string("none (the run never stops for errors)")
                           : std::to_string(s.errorControl & 0x7F) + " errors");
    if (facts.leftOut > 0 || facts.inBaseline > 0)
        row("Left out", plural(static_cast<std::uint64_t>(facts.leftOut), "finding", "findings") +
                            " of rules not selected, " +
                            groupedNumber(static_cast<std::uint64_t>(facts.inBaseline)) +
                            " in the baseline");
    // The first closing div ends this column, the second the two-column block that songFacts
    // opened.
    out += "</table>\n</div>\n</div>\n";
}

// The label step of the measure axis: 1, 2, 5, 10, 20, 50, ... measures,
// with at most about sixteen labels.
std::uint32_t labelStep(const core::SongTimeline& t) {
    // Tries the steps in ascending order and takes the first that divides the song into 16 parts
    // or fewer. For 100 measures, 1, 2 and 5 give 100, 50 and 20 parts, so the step is 10. The
    // second condition ends the search while the step still fits 32 bits.
    for (std::uint64_t decade = 1;; decade *= 10) {
        for (const std::uint64_t factor : {1, 2, 5}) {
            const std::uint64_t step = decade * factor;
            if (t.endMeasure / step <= 16 || step >= UINT32_MAX / 10)
                return static_cast<std::uint32_t>(step);
        }
    }
}

// Where measure m starts: exact for a measure kept, between two kept ones
// (in a song of thousands of measures) as far as their starts tell.
double tickOfMeasure(const core::SongTimeline& t, std::uint32_t m) {
    // The counterpart of measureOf, searching by measure number where that one searches by tick. A
    // measure before the first kept one, or an empty list, is put at tick 0.
    const auto after = std::upper_bound(
        t.measures.begin(), t.measures.end(), m,
        [](std::uint32_t measure, const core::MeasureStart& s) { return measure < s.measure; });
    if (after == t.measures.begin())
        return 0;
    const core::MeasureStart& start = *(after - 1);
    if (start.measure == m)
        return start.tick;
    // Worked out in doubles, so a start between two kept ones may be a fraction of a tick. With
    // measure 5 at tick 7680 and measure 9 at 15360, measure 6 is put at 9600. The next measure is
    // at least one higher than the kept one, which keeps the divisor from being zero.
    const double nextTick = after != t.measures.end() ? after->tick : t.endTick;
    const double nextMeasure =
        after != t.measures.end() ? after->measure : std::max(t.endMeasure, start.measure + 1);
    return start.tick +
           (nextTick - start.tick) * (m - start.measure) / (nextMeasure - start.measure);
}

// Works in passes: rows for the markers, then the height and place of the lanes, then the drawing
// from back to front. The layout has to be finished first, because the opening tag and the grid
// lines need the full height.
void PageWriter::timelineSection() {
    const core::SongTimeline& t = timeline;
    const settings::RunSettings& s = run.settings;
    TimelineDrawing draw(t, out);
    std::string svg;

    // The markers stand in rows by rule, up to four rows on a lane, so that
    // rules at one place stand apart; a lane grows with its rows.
    constexpr int kMarkerRows = 4;
    constexpr double kRowHeight = 9;
    // Holds the row of each rule on each lane, with -1 for a rule that has no marker there.
    std::array<std::array<int, settings::kRuleNumberLimit>, kLanes> rowOf{};
    std::array<int, kLanes> rulesOnLane{};
    for (auto& rows : rowOf)
        rows.fill(-1);
    for (const FindingMarker& m : findings.markers()) {
        int& rowIndex = rowOf[static_cast<std::size_t>(m.lane)][static_cast<std::size_t>(m.rule)];
        // Rules get their rows in the order in which their markers are met. The fifth rule on a
        // lane shares row 0 with the first, so a row can hold several rules, and the room for
        // counts further down goes by height rather than by rule.
        if (rowIndex < 0)
            rowIndex = rulesOnLane[static_cast<std::size_t>(m.lane)]++ % kMarkerRows;
    }
    // Four rows need 8 + 4 * 9 = 44 units, while one or two fit in the least height given.
    const auto laneHeight = [&](int lane, double least) {
        const int rows = std::min(rulesOnLane[static_cast<std::size_t>(lane)], kMarkerRows);
        return std::max(least, 8 + rows * kRowHeight);
    };

    // The lanes from the top: the curves, the song's own findings, the channels.
    std::array<bool, kLanes> marked{};
    for (int lane = 0; lane < kLanes; ++lane)
        marked[static_cast<std::size_t>(lane)] = rulesOnLane[static_cast<std::size_t>(lane)] > 0;
    constexpr double kAxis = 34, kGap = 6;
    double y = kAxis;
    // Gives out the next free strip and moves on, so the order of the calls is the order of the
    // lanes on the page. A polyphony lane 84 high stands at 34, and the next one begins at 34 + 84
    // + 6 = 124.
    const auto take = [&](double height) {
        const Lane lane{y, height};
        y += height + kGap;
        return lane;
    };
    const Lane polyphony = take(t.polyphonyMeasured ? 84 : 26);
    const Lane traffic = take(t.trafficMeasured ? 62 : 26);
    const Lane tempo = take(54);
    std::array<Lane, kLanes> lanes{};
    std::array<bool, kLanes> shown{};
    // A lane with a marker gets its place here or in the loop below, even for a channel without
    // notes. The markers rely on that, since they read their lane's top without asking whether it
    // is shown.
    if (marked[0]) {
        lanes[0] = take(laneHeight(0, 28));
        shown[0] = true;
    }
    for (int c = 1; c < kLanes; ++c) {
        if (t.noteOns[static_cast<std::size_t>(c - 1)] > 0 || marked[static_cast<std::size_t>(c)]) {
            lanes[static_cast<std::size_t>(c)] = take(laneHeight(c, 32));
            shown[static_cast<std::size_t>(c)] = true;
        }
    }
    const double height = y + 4;

    out +=
        "<section id=\"timeline\">\n<h2>Timeline</h2>\n<p class=\"muted\">Measures run left "
        "to right. Polyphony and data traffic show the highest value at each point, their "
        "limits dashed; each channel shows the range of its sounding keys. Markers are "
        "findings (&#9670; error, &#9650; warning, &#9679; info) on their channel, those of "
        "no channel on the lane \"Song\"; a number beside one counts the findings of its rule "
        "close together. Hover a marker for its report line, click it for its row.</p>\n";
    openSvg(out, height);
    out +=
        " role=\"img\" aria-labelledby=\"timeline-title\"><title id=\"timeline-title\">The "
        "song over its measures</title>\n";

    // The measure axis: a grid line at each measure while they stand apart,
    // labelled at 1 and every step.
    const std::uint32_t step = labelStep(t);
    // The plot allows 1056 / 6 = 176 measures, about 6 units apiece. With a stride other than 1
    // the kept starts aren't each measure, so just the labelled lines are drawn.
    const bool everyMeasure =
        t.measureStride == 1 && static_cast<double>(t.measures.size()) <= kPlotWidth / 6;
    out += "<text class=\"lane-name\" x=\"6\" y=\"14\">Measure</text>\n";
    // A labelled line reaches up to the number beside it, the others begin 8 units lower.
    const auto gridLine = [&](double mx, bool labelled) {
        out += "<line class=\"grid\" x1=\"";
        appendNumber(out, mx);
        out += "\" x2=\"";
        appendNumber(out, mx);
        out += "\" y1=\"";
        appendNumber(out, labelled ? 16 : 24);
        out += "\" y2=\"";
        appendNumber(out, height - 4);
        out += "\"/>\n";
    };
    if (everyMeasure)
        for (const core::MeasureStart& m : t.measures)
            if (m.measure != 1 && m.measure % step != 0)
                gridLine(draw.x(m.tick), false);
    double lastLabel = -1000;
    // Runs 1, 5, 10, 15 for a step of 5, and 1, 2, 3 for a step of 1. The counter has 64 bits so
    // that adding the step can't wrap round below the last measure.
    for (std::uint64_t m = 1; m <= t.endMeasure; m = m == 1 && step > 1 ? step : m + step) {
        const double mx = draw.x(tickOfMeasure(t, static_cast<std::uint32_t>(m)));
        gridLine(mx, true);
        // Drops a number that would run into the one before it or out of the plot; its grid line
        // stays. The start value of lastLabel lies far enough to the left for the first number to
        // pass.
        if (mx - lastLabel >= 36 && mx < kPlotLeft + kPlotWidth - 20) {
            out += "<text x=\"";
            appendNumber(out, mx + 2);
            out += "\" y=\"14\">" + std::to_string(m) + "</text>\n";
            lastLabel = mx;
        }
    }
    // A mark at each change of time signature, its signature beside it while they are few.
    const bool namedMeters = t.meters.size() <= 40;
    for (const core::MeterChange& m : t.meters) {
        const double mx = draw.x(m.tick);
        const std::string signature =
            std::to_string(m.numerator) + "/" +
            std::to_string(m.denominatorPower < 8 ? 1u << m.denominatorPower : 0u);
        // A small triangle whose tip points down at the place of the change, 8 units wide and 6
        // high.
        out += "<g class=\"meter\"><path d=\"M";
        appendNumber(out, mx - 4);
        out += " 19h8l-4 6z\"/>";
        if (namedMeters) {
            out += "<text class=\"meter\" x=\"";
            appendNumber(out, mx + 5);
            out += "\" y=\"28\">" + signature + "</text>";
        }
        // The hover text names the signature even where there are too many changes to write them
        // beside their marks.
        out +=
            "<title>" + signature + " from measure " + std::to_string(m.measure) + "</title></g>\n";
    }

    // Polyphony and traffic with their limits, the tempo. A lane the run did
    // not count says so rather than drawing zeros.
    const auto notCounted = [&](const Lane& lane, std::string_view title) {
        draw.laneFrame(lane, title, "");
        out += "<text x=\"";
        appendNumber(out, kPlotLeft + 8);
        out += "\" y=\"";
        appendNumber(out, lane.top + 17);
        out += "\">not counted in this run</text>\n";
    };
    if (t.polyphonyMeasured) {
        // An empty vector has no largest element to read, so it counts as a peak of 0.
        const std::int32_t peak =
            t.polyphony.empty() ? 0 : *std::max_element(t.polyphony.begin(), t.polyphony.end());
        // The scale fits both the curve and the limit line, with 15 percent to spare: a peak of 40
        // under a limit of 64 gives 73.6. The least value of 1 keeps the scale above zero if both
        // are 0. The curve and the limit line must be given the same value.
        const double top =
            std::max<double>(std::max(peak, static_cast<std::int32_t>(s.polyphonyLimit)), 1) * 1.15;
        draw.laneFrame(polyphony, "Polyphony", "peak " + std::to_string(std::max(peak, 0)));
        draw.area(polyphony, t.polyphony, top, "curve");
        draw.limitLine(polyphony, s.polyphonyLimit, top,
                       "limit " + std::to_string(s.polyphonyLimit));
    } else {
        notCounted(polyphony, "Polyphony");
    }
    if (t.trafficMeasured) {
        const std::uint16_t peak =
            t.traffic.empty() ? 0 : *std::max_element(t.traffic.begin(), t.traffic.end());
        const double top = std::max<double>(std::max<double>(peak, s.dataTrafficPercent), 1) * 1.15;
        draw.laneFrame(traffic, "Data traffic", "peak " + std::to_string(peak));
        draw.area(traffic, t.traffic, top, "traffic");
        draw.limitLine(traffic, s.dataTrafficPercent, top,
                       "threshold " + std::to_string(s.dataTrafficPercent));
    } else {
        notCounted(traffic, "Data traffic");
    }
    const auto [slowest, fastest] = core::tempoSpan(t);
    // A fastest tempo of 0 means that no bucket has one; the curve's scale would have nothing to
    // go by.
    if (fastest != 0) {
        draw.laneFrame(tempo, "Tempo",
                       slowest == fastest
                           ? std::to_string(fastest) + " BPM"
                           : std::to_string(slowest) + "–" + std::to_string(fastest) + " BPM");
        draw.tempo(tempo, slowest, fastest);
    } else {
        draw.laneFrame(tempo, "Tempo", "");
        out += "<text x=\"";
        appendNumber(out, kPlotLeft + 8);
        out += "\" y=\"";
        appendNumber(out, tempo.top + 17);
        out += "\">no tempo event</text>\n";
    }

    for (int c = 0; c < kLanes; ++c) {
        if (!shown[static_cast<std::size_t>(c)])
            continue;
        const Lane& lane = lanes[static_cast<std::size_t>(c)];
        // The song's own lane has no notes, and its index less one would fall before the start of
        // the channel arrays.
        if (c == 0) {
            draw.laneFrame(lane, "Song", "no channel");
            continue;
        }
        const std::uint64_t notes = t.noteOns[static_cast<std::size_t>(c - 1)];
        draw.laneFrame(lane, "Channel " + std::to_string(c),
                       notes > 0 ? plural(notes, "note", "notes") : "no notes");
        draw.notes(lane, t.notes[static_cast<std::size_t>(c - 1)]);
    }

    // The markers over the lanes: a shape at the first finding and, for
    // several, a line on to the last and their count where it has room
    // before the next marker of its row.
    const std::vector<FindingMarker>& markers = findings.markers();
    // Gives the middle of a marker's shape. On a lane whose top is at 100, row 0 is at 108.5 and
    // row 2 at 126.5.
    const auto yOf = [&](const FindingMarker& m) {
        const Lane& lane = lanes[static_cast<std::size_t>(m.lane)];
        return lane.top + 8.5 +
               rowOf[static_cast<std::size_t>(m.lane)][static_cast<std::size_t>(m.rule)] *
                   kRowHeight;
    };
    std::vector<std::size_t> order(markers.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting by height and then by tick puts the markers of one row next to each other. The
    // heights can be compared for equality because markers of one lane and row go through the same
    // calculation on the same numbers.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ya = yOf(markers[a]), yb = yOf(markers[b]);
        return ya != yb ? ya < yb : markers[a].firstTick < markers[b].firstTick;
    });
    // The room reaches to the next marker in the row, or to the plot's right edge for the last of
    // a row. Markers at the same tick leave no room, so the earlier one in the order goes without
    // its number.
    std::vector<double> room(markers.size(), kPlotWidth);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const FindingMarker& m = markers[order[i]];
        const FindingMarker& next = markers[order[i + 1]];
        room[order[i]] = yOf(next) == yOf(m) ? draw.x(next.firstTick) - draw.x(m.firstTick)
                                             : kPlotLeft + kPlotWidth - draw.x(m.firstTick);
    }
    if (!order.empty())
        room[order.back()] = kPlotLeft + kPlotWidth - draw.x(markers[order.back()].firstTick);

    const std::vector<PageFinding>& listed = findings.listed();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const FindingMarker& m = markers[i];
        const double mx = draw.x(m.firstTick);
        const double my = yOf(m);
        // The rows are in ascending order of ordinal, so the marker's first finding is found by
        // binary search. If it isn't there, the search may end on another row or past the last,
        // which is why the ordinal is compared again before its line is used.
        const auto row = std::lower_bound(
            listed.begin(), listed.end(), m.first,
            [](const PageFinding& p, std::uint64_t ordinal) { return p.ordinal < ordinal; });
        out += "<a class=\"mark ";
        out += core::severityName(m.severity);
        // The link leads to the row whose id findingsSection builds from the same ordinal. It
        // works because dropUnmarked keeps the row of each marker's first finding.
        out += "\" href=\"#f" + std::to_string(m.first) + "\" data-count=\"" +
               std::to_string(m.count) + "\">";
        const double lastX = draw.x(m.lastTick);
        // A line shorter than two units would vanish behind the shape.
        if (m.count > 1 && lastX - mx >= 2) {
            out += "<path class=\"span\" d=\"M";
            appendNumber(out, mx);
            out += ' ';
            appendNumber(out, my);
            out += 'H';
            appendNumber(out, lastX);
            out += "\"/>";
        }
        out += "<path d=\"";
        // Each shape starts at a point of its own and is drawn relative to it.
        const auto shapeFrom = [&](double fromX, double fromY, std::string_view path) {
            out += 'M';
            appendNumber(out, fromX);
            out += ' ';
            appendNumber(out, fromY);
            out += path;
        };
        switch (m.severity) {
            case Severity::Error:
                shapeFrom(mx, my - 4.5, "l4.5 4.5l-4.5 4.5l-4.5-4.5z");
                break;
            case Severity::Warning:
                shapeFrom(mx, my - 4.5, "l4.5 8h-9z");
                break;
            case Severity::Info:
                // The circle starts at its leftmost point and is made of two half arcs, since an
                // arc that ends where it began draws nothing.
                shapeFrom(mx - 4, my, "a4 4 0 1 0 8 0a4 4 0 1 0-8 0z");
                break;
        }
        out += "\"/>";
        const std::string count = groupedNumber(m.count);
        // Allows 12 units for the shape and its gap and 6 for each character: a count of "25"
        // needs 24 units. Without that room the number is left out, but the hover text and
        // data-count still give it.
        if (m.count > 1 && room[i] >= 12 + 6.0 * static_cast<double>(count.size())) {
            out += "<text x=\"";
            appendNumber(out, mx + 6);
            out += "\" y=\"";
            appendNumber(out, my + 3);
            out += "\">" + count + "</text>";
        }
        out += "<title>";
        if (row != listed.end() && row->ordinal == m.first)
            appendEscaped(out, row->reportLine);
        if (m.count > 1) {
            const std::uint32_t from = measureOf(timeline, m.firstTick);
            const std::uint32_t to = measureOf(timeline, m.lastTick);
            out += "\n" + plural(m.count, "finding", "findings") + " of rule " +
                   escaped(ruleLabel(m.rule)) +
                   (from == to ? " in measure " + std::to_string(from)
                               : " in measures " + std::to_string(from) + "–" + std::to_string(to));
        }
        out += "</title></a>\n";
    }
    out += "</svg>\n</section>\n";
}

void PageWriter::rulesSection() {
    // ruleChart takes one slot for each rule number. Slots that the copy doesn't fill stay 0 and
    // get no bar.
    std::array<long long, settings::kRuleNumberLimit> counts{};
    std::copy(facts.byRule.begin(), facts.byRule.end(), counts.begin());
    out += "<section id=\"rules\">\n<h2>Findings by rule</h2>\n";
    out += ruleChart(counts, true);
    out += "</section>\n";
}

void PageWriter::findingsSection() {
    out += "<section id=\"findings\">\n<h2>Findings</h2>\n";
    const std::vector<PageFinding>& listed = findings.listed();
    if (listed.empty()) {
        out += "<p>The run found nothing to report.</p>\n</section>\n";
        return;
    }
    if (!findings.allListed())
        out += "<p>The run found " + groupedNumber(findings.count()) +
               " findings; the table lists the first " + groupedNumber(PageFindings::kListedAll) +
               " and the first of each marker after them (" + groupedNumber(listed.size()) +
               " rows). The error report file (<code>--errors</code>) and the JSON Lines output "
               "(<code>--format json</code>) hold every one.</p>\n";

    // Filters, shown once the script runs: without it they would do nothing.
    out += "<form id=\"filters\" class=\"filters\" hidden>\n<span>Show</span>\n";
    // The counts come from the run's totals, so they can be higher than the number of rows when
    // the table doesn't list each finding.
    const std::pair<std::string_view, int> severities[] = {
        {"error", facts.errors}, {"warning", facts.warnings}, {"info", facts.infos}};
    for (const auto& [name, count] : severities) {
        out += "<label class=\"";
        out += name;
        out += "\"><input type=\"checkbox\" name=\"severity\" value=\"";
        out += name;
        out += "\" checked> ";
        out += name;
        out += "s (" + groupedNumber(static_cast<std::uint64_t>(count)) + ")</label>\n";
    }
    std::array<bool, settings::kRuleNumberLimit> rules{};
    std::array<bool, kLanes> channels{};
    for (const PageFinding& p : listed) {
        // The menus offer just the rules and channels that occur in the rows. Clamping keeps a
        // number out of range from leaving the arrays.
        rules[static_cast<std::size_t>(std::clamp(p.rule, 0, kRules - 1))] = true;
        channels[static_cast<std::size_t>(std::clamp(p.channel, 0, kLanes - 1))] = true;
    }
    out += "<label>Rule <select name=\"rule\"><option value=\"\">all</option>";
    for (int r = 0; r < kRules; ++r) {
        if (!rules[static_cast<std::size_t>(r)])
            continue;
        out += "<option value=\"" + std::to_string(r) + "\">";
        appendEscaped(out, ruleLabel(r));
        out += "</option>";
    }
    out +=
        "</select></label>\n<label>Channel <select name=\"channel\"><option "
        "value=\"\">all</option>";
    for (int c = 0; c < kLanes; ++c) {
        if (channels[static_cast<std::size_t>(c)])
            out += "<option value=\"" + std::to_string(c) + "\">" +
                   (c == 0 ? std::string("none") : std::to_string(c)) + "</option>";
    }
    out += "</select></label>\n<output id=\"shown\"></output>\n</form>\n";

    out +=
        "<table id=\"findings-table\" class=\"list sortable\">\n<thead><tr><th "
        "data-sort=\"tick\">Position</th><th data-sort=\"num\" class=\"num\">Track</th><th "
        "data-sort=\"num\" class=\"num\">Channel</th><th data-sort=\"num\">Rule</th><th "
        "data-sort=\"sev\">Severity</th><th data-sort=\"text\">Event</th><th "
        "data-sort=\"text\">Message</th></tr></thead>\n<tbody>\n";
    for (const PageFinding& p : listed) {
        const std::string_view severity = core::severityName(p.severity);
        // The id is the target of the timeline's links. The attributes repeat the tick, severity
        // letter, rule and channel as bare values, apart from the text shown in the cells.
        out += "<tr id=\"f" + std::to_string(p.ordinal) + "\" data-t=\"" + std::to_string(p.tick) +
               "\" data-s=\"" + std::string(1, severity[0]) + "\" data-r=\"" +
               std::to_string(p.rule) + "\" data-c=\"" + std::to_string(p.channel) + "\"><td>";
        appendEscaped(out, p.position);
        out += "</td><td class=\"num\">" + std::to_string(p.track) + "</td><td class=\"num\">" +
               (p.channel == 0 ? std::string("–") : std::to_string(p.channel)) + "</td><td>";
        appendEscaped(out, ruleLabel(p.rule));
        out += "</td><td class=\"";
        out += severity;
        out += "\">";
        out += severity;
        out += "</td><td class=\"event\">";
        // The event's fields a few spaces apart, as its columns stand in the listing.
        for (const char c : escaped(p.event)) {
            if (c == '\t')
                out += "  ";
            else
                out.push_back(c);
        }
        out += "</td><td class=\"message\">";
        appendEscaped(out, p.message);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

// The catalogue's severity comes first. A rule it doesn't hold is judged by the tag that begins
// its message, and one without either tag counts as info.
Severity ruleSeverity(int rule) {
    if (const core::Rule* r = core::findRule(rule); r != nullptr)
        return r->severity;
    const std::string_view m = core::messageText(rule);
    if (m.starts_with("<ERROR>"))
        return Severity::Error;
    return m.starts_with("<WARNING>") ? Severity::Warning : Severity::Info;
}

std::string ruleChart(const std::array<long long, settings::kRuleNumberLimit>& counts,
                      bool linked) {
    std::vector<std::pair<int, long long>> rules;
    // The pairs are made in ascending order of rule, and the stable sort below keeps that order
    // among rules with equal counts.
    for (int r = 0; r < kRules; ++r)
        if (counts[static_cast<std::size_t>(r)] > 0)
            rules.emplace_back(r, counts[static_cast<std::size_t>(r)]);
    // Past this point there is a first rule with a count above zero, which the scale of the bars
    // divides by.
    if (rules.empty())
        return "<p>No rule found anything.</p>\n";
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // The bars get 1200 - 300 - 90 = 810 units; the 90 at the right are for the count written
    // after the longest one.
    constexpr double kLabel = 300, kRow = 20, kBar = kWidth - kLabel - 90;
    const double most = static_cast<double>(rules.front().second);
    const double height = kRow * static_cast<double>(rules.size()) + 6;
    std::string out =
        linked ? "<p class=\"muted\">Click a rule to show only its findings.</p>\n" : "";
    openSvg(out, height);
    out += " role=\"img\" aria-label=\"Findings by rule\">\n";
    double y = 3;
    for (const auto& [rule, count] : rules) {
        // The most frequent rule fills the full width, and the others are in proportion: 50
        // findings against 200 give 202.5 units. The least width of 1 keeps a rare rule visible
        // beside a very frequent one.
        const double width = std::max(1.0, kBar * static_cast<double>(count) / most);
        out += linked ? "<a class=\"rule\" href=\"#rule=" + std::to_string(rule) + "\">"
                      : std::string("<g>");
        out += "<text x=\"";
        appendNumber(out, kLabel - 8);
        out += "\" y=\"";
        appendNumber(out, y + 13);
        out += "\" text-anchor=\"end\">";
        // Until the catalogue names a rule, its message says what it is.
        std::string label = ruleLabel(rule);
        // A label without a space is the bare number, as ruleLabel writes it for a rule with no
        // name. The test depends on the form of that label.
        if (label.find(' ') == std::string::npos) {
            std::string message(ruleMessage(rule));
            // The words a check adds after it are gone: so is what opened them.
            while (!message.empty() && (message.back() == ' ' || message.back() == '('))
                message.pop_back();
            // Keeps the text inside the 300 units of the label column. The length is counted in
            // bytes, and the whole message is still given in the hover text.
            if (message.size() > 38)
                message = message.substr(0, 36) + "…";
            label += "  " + message;
        }
        appendEscaped(out, label);
        out += "</text><rect class=\"bar ";
        out += core::severityName(ruleSeverity(rule));
        out += "\" x=\"";
        appendNumber(out, kLabel);
        out += "\" y=\"";
        appendNumber(out, y + 2);
        out += "\" width=\"";
        appendNumber(out, width);
        out += "\" height=\"14\"/><text x=\"";
        appendNumber(out, kLabel + width + 6);
        out += "\" y=\"";
        appendNumber(out, y + 13);
        out += "\">" + groupedNumber(static_cast<std::uint64_t>(count)) + "</text><title>";
        appendEscaped(out, ruleMessage(rule));
        // Has to close the element opened at the top of the loop, a link or a plain group by the
        // same flag.
        out += linked ? "</title></a>\n" : "</title></g>\n";
        y += kRow;
    }
    out += "</svg>\n";
    return out;
}

// Gives "12 name" for a rule the catalogue names and "12" otherwise. The result isn't escaped, so
// callers escape it when they write it to the page.
std::string ruleLabel(int rule) {
    std::string label = std::to_string(rule);
    if (const core::Rule* r = core::findRule(rule); r != nullptr && !r->name.empty())
        label.append(" ").append(r->name);
    return label;
}

// Expects findings whose finish() has run: until then the rows hold unconverted bytes and no
// report line, and this function can't finish them itself through a const reference.
std::string songPage(const core::CheckRun& run, const PageFacts& facts,
                     const PageFindings& findings, const core::SongTimeline& timeline) {
    PageWriter page{run, facts, findings, timeline, {}};
    // An estimate of 64 KB for the fixed parts and 400 bytes a row, to save repeated growing; a
    // longer page still fits, as the string grows by itself.
    page.out.reserve(64 * 1024 + findings.listed().size() * 400);
    page.out += pageHead(std::string(baseName(facts.path)) + " · Vormel report");
    page.header();
    page.songFacts();
    page.settingsFacts();
    page.timelineSection();
    page.rulesSection();
    page.findingsSection();
    page.out +=
        "<footer>Written by vormel. Positions are measure:beat:tick; tracks count from "
        "0. The page loads nothing from elsewhere and reads with scripts off.</footer>\n";
    page.out += pageEnd();
    return page.out;
}

}  // namespace vormel::reports
