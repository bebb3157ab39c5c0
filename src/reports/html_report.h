// The song's page: one self-contained HTML file that shows a check run at a
// glance. The song's facts and the settings in force; a timeline over the
// measures with polyphony, data traffic, tempo and each channel's notes, the
// findings marked where they stand; the counts per rule; the findings table.
// A writer over the run's finding records and the song's timeline, as every
// other output format is over the same records.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check_run.h"
#include "core/run_observer.h"
#include "core/song_timeline.h"

namespace vormel::reports {

// One finding as the page lists it, its texts as UTF-8.
struct PageFinding {
    std::uint64_t ordinal = 0;  // in the order the run found them, from 0
    int rule = 0;
    core::Severity severity = core::Severity::Info;
    int track = 0;
    int channel = 0;  // 1-16; 0 for an event without one
    std::uint32_t tick = 0;
    std::uint32_t offset = 0;  // in the file
    std::string field;         // for a finding of the file's structure: the header field
    std::string position;
    std::string event;       // the event's fields after its position, tab-separated
    std::string message;     // without its tag
    std::string reportLine;  // as the display shows it, without its line end
};

// Findings of one rule on one lane that stand close together, drawn as one
// marker with their count.
struct FindingMarker {
    int lane = 0;  // the findings' channel, 1-16; 0 for those of no channel
    int rule = 0;
    core::Severity severity = core::Severity::Info;  // the most severe of them
    std::uint32_t firstTick = 0, lastTick = 0;
    std::uint64_t count = 0;
    std::uint64_t first = 0;   // the first finding's ordinal; it is always listed
    std::uint32_t bucket = 0;  // where it was gathered
};

// The findings of one run as its page shows them, taken as the run hands
// them over. Every finding is counted and marked; the first kListedAll are
// listed whole, and beyond them only the first of each marker, so that the
// page of a song with millions of findings stays a few megabytes while each
// marker still shows its finding. Markers are gathered per lane and rule in
// buckets of ticks that widen as the song goes on, or as markers pile up,
// and merge at the end until at most kMarkerLimit remain.
class PageFindings {
public:
    static constexpr std::size_t kListedAll = 3000;
    static constexpr std::uint32_t kMarkerBuckets = 256;
    static constexpr std::size_t kMarkerLimit = 1500;

    // toUtf8 decodes a song's text as the other outputs do.
    using Decode = std::function<std::string(std::string_view)>;
    explicit PageFindings(Decode toUtf8);

    // In the run's order, which is the order of time. Inline: a song may
    // hand over millions, and most join the latest marker of their kind.
    void add(const core::Finding& f) {
        if (count_ >= kListedAll && static_cast<unsigned>(f.rule) < settings::kRuleNumberLimit &&
            static_cast<unsigned>(f.channel) <= 16) {
            const std::uint32_t latest =
                latest_[static_cast<std::size_t>(f.channel) * settings::kRuleNumberLimit +
                        static_cast<std::size_t>(f.rule)];
            if (latest != kNoMarker && markers_[latest].bucket == (f.tick >> markerShift_)) {
                FindingMarker& m = markers_[latest];
                ++count_;
                ++m.count;
                m.severity = std::min(m.severity, f.severity);
                m.lastTick = std::max(m.lastTick, f.tick);
                return;
            }
        }
        addAnew(f);
    }
    // Merges the markers down to kMarkerLimit, drops the listed findings
    // beyond kListedAll that no marker shows any more and decodes the texts
    // of the rest; once, after the run.
    void finish();

    std::uint64_t count() const { return count_; }
    bool allListed() const { return count_ <= kListedAll; }
    const std::vector<PageFinding>& listed() const { return listed_; }
    const std::vector<FindingMarker>& markers() const { return markers_; }

private:
    static constexpr std::uint32_t kNoMarker = UINT32_MAX;

    void addAnew(const core::Finding& finding);
    void list(const core::Finding& finding);
    void widenMarkers();
    void dropUnmarked();

    Decode toUtf8_;
    std::uint64_t count_ = 0;
    bool finished_ = false;
    // Until finish, a listed finding's event and message hold the run's
    // bytes: most listed beyond kListedAll are dropped again, undecoded.
    std::vector<PageFinding> listed_;
    std::vector<FindingMarker> markers_;
    std::uint8_t markerShift_ = 0;
    std::size_t widenAt_ = 2 * kMarkerLimit;
    // The latest marker of each lane and rule: findings come in time order,
    // so a finding joins it or starts the next one.
    std::vector<std::uint32_t> latest_;
};

// What the front end knows of the song and its run besides the run's
// record; every text UTF-8, decoded as the other outputs decode it.
struct PageFacts {
    std::string path;
    std::string title;
    std::string copyright;
    std::string voiceList;  // the voice info file's path; empty when none is loaded
    std::string status;     // "checked", "data-error", "aborted"
    std::string reason;     // why, for a status other than checked
    int errors = 0, warnings = 0, infos = 0;
    int leftOut = 0, inBaseline = 0;
    std::array<int, settings::kRuleNumberLimit> byRule{};
};

// The page of a run whose walk is done, its image still loaded; LF line
// ends (withCrLf makes the file's).
std::string songPage(const core::CheckRun& run, const PageFacts& facts,
                     const PageFindings& findings, const core::SongTimeline& timeline);

// A rule as the pages name it: "5 polyphony-over-limit", or the number
// alone while the rule catalogue has no row for it.
std::string ruleLabel(int rule);

// The severity a rule's findings carry: the catalogue's, else its message's tag.
core::Severity ruleSeverity(int rule);

// The counts per rule as a bar chart (SVG): the rules that found something,
// most first; when linked, each a link that shows only its findings in the
// page's table.
std::string ruleChart(const std::array<long long, settings::kRuleNumberLimit>& counts, bool linked);

}  // namespace vormel::reports
