/*
 * Checks the HTML report from its text helpers up to the file on disk. The first cases feed
 * strings to the escaping, link, digest and number helpers; the next hand made-up findings to
 * PageFindings and read back its list and markers; the last send a song through run::openSong.
 * Findings enter by add(), finish() closes the collection, and the list and markers are read after
 * that. PageRun joins the parts: its observer collects findings during the run, and its callback
 * turns them, the run's report and the timeline into the page text that the driver writes.
 */
#include "reports/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "core/reporting.h"
#include "reports/html_text.h"
#include "run/song_text.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using reports::PageFindings;
using test::Bytes;
using test::SmfBuilder;

// Identity decoder for the cases that look at how findings are grouped and listed, not at their
// texts.
std::string same(std::string_view text) {
    return std::string(text);
}

// The search resumes one character after the last hit, not after its end, so overlapping matches
// count too: "aa" stands twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(HtmlText, EscapesWhatWouldBeMarkupAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    // An entity already in the text is escaped again, so "&amp;" turns into "&amp;amp;" and shows
    // as typed. In the control character case the literals are split because a hex escape takes in
    // every hex digit after it: "\x01b" would be the single byte 0x1B. The length 7 is given
    // because the text holds a NUL, where a plain string constructor would stop. EF BF BD is
    // U+FFFD, the replacement character, in UTF-8.
    const Case cases[] = {
        {"an element", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"out of an attribute", "\"><script>alert(1)</script>",
         "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"quotes and ampersands", "Tom's &amp; \"Jerry\"", "Tom&#39;s &amp;amp; &quot;Jerry&quot;"},
        {"UTF-8 as it is", "\xE3\x81\x82 \xC3\xBC", "\xE3\x81\x82 \xC3\xBC"},
        {"tabs and line ends kept, CR dropped", "a\tb\r\nc", "a\tb\nc"},
        {"control characters no page may hold",
         std::string("a\x01"
                     "b\x7F"
                     "c\0d",
                     7),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"
         "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reports::escaped(c.text), c.want);
    }
}

// A file name is never read as a scheme, a query or a fragment.
TEST(HtmlText, LinksToAFileByItsPathAlone) {
    // The slash stays as the folder separator while the space and the angle brackets are
    // percent-encoded.
    EXPECT_EQ(reports::urlPath("sub dir/<x>.html"), "sub%20dir/%3Cx%3E.html");
    // With the colon written as %3A, a browser finds no scheme before it and takes the whole as a
    // relative path.
    EXPECT_EQ(reports::urlPath("javascript:alert(1).html"), "javascript%3Aalert%281%29.html");
    EXPECT_EQ(reports::urlPath("a?b#c&d\".html"), "a%3Fb%23c%26d%22.html");
    // UTF-8 is encoded byte by byte, so the two bytes of one letter give %C3%BC. Dots, tilde,
    // underscore and hyphen stay, and ".." is not folded away.
    EXPECT_EQ(reports::urlPath("\xC3\xBC/../x~_-.html"), "%C3%BC/../x~_-.html");
}

// The policy names the page's style and script by these digests.
TEST(HtmlText, DigestsAsSha256InBase64) {
    // A SHA-256 digest has 32 bytes, ten groups of three and two over, so its Base64 form is 44
    // characters long and ends in one "=".
    EXPECT_EQ(reports::sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(reports::sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    // Two blocks, and padding that spills into a block of its own.
    EXPECT_EQ(reports::sha256Base64("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
    // 1000 bytes fill 15 blocks and leave 40, which share the 16th block with the padding.
    EXPECT_EQ(reports::sha256Base64(std::string(1000, 'a')),
              "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM=");
}

TEST(HtmlText, WritesNumbersAndLineEndsAsTheOutputsDo) {
    EXPECT_EQ(reports::groupedNumber(0), "0");
    EXPECT_EQ(reports::groupedNumber(999), "999");
    EXPECT_EQ(reports::groupedNumber(1000), "1,000");
    EXPECT_EQ(reports::groupedNumber(1716381), "1,716,381");
    // The empty line between b and c has to survive as a line end of its own.
    EXPECT_EQ(reports::withCrLf("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
}

// A finding record as the run hands one over, its texts kept by the case.
struct FindingText {
    // The texts carry what the page must cut off: blanks around the position, the position
    // repeated at the head of the event, tabs at its end, and the severity tag before the message.
    std::string position = " 2:1:0     ";
    std::string event = " 2:1:0     \tOn\t1Ch\t60\t8\t\t";
    std::string message = "<WARNING>  low velocity(8)";
};

// The texts say 2:1:0 whatever tick is passed. Cases that vary the tick therefore test that
// markers are placed by tick and not by the position text.
core::Finding finding(const FindingText& text, int rule, std::uint32_t tick, int channel = 1) {
    core::Finding f;
    f.rule = rule;
    f.severity = core::Severity::Warning;
    f.channel = channel;
    f.tick = tick;
    f.paddedPosition = text.position;
    f.eventText = text.event;
    f.taggedMessage = text.message;
    return f;
}

// Compared with the number of findings added, this sum shows a finding that was dropped or counted
// twice when markers were merged.
std::uint64_t markedCount(const PageFindings& p) {
    std::uint64_t n = 0;
    for (const reports::FindingMarker& m : p.markers())
        n += m.count;
    return n;
}

// Ordinals count from 0 in the order of add(), which is how the cases below can ask for a finding
// by its index.
bool listed(const PageFindings& p, std::uint64_t ordinal) {
    return std::any_of(p.listed().begin(), p.listed().end(),
                       [&](const reports::PageFinding& f) { return f.ordinal == ordinal; });
}

TEST(PageFindings, ListsEachFindingWithItsTextsDecoded) {
    // The decoder puts brackets around what it is given, so the expected values show which texts
    // went through it and where they were cut. The position comes back bare, and the event's tabs
    // were trimmed before decoding because the bracket follows the 8 directly.
    PageFindings page([](std::string_view text) { return "[" + std::string(text) + "]"; });
    const FindingText text;
    page.add(finding(text, 21, 1920));
    page.finish();
    ASSERT_EQ(page.listed().size(), 1u);
    const reports::PageFinding& f = page.listed()[0];
    EXPECT_EQ(f.position, "2:1:0");
    EXPECT_EQ(f.event, "[On\t1Ch\t60\t8]");
    EXPECT_EQ(f.message, "[low velocity(8)]");
    // As the display shows it, the line's padding and end cut off.
    EXPECT_EQ(f.reportLine, "[" + core::displayLine(text.event, text.message).substr(0, 107) + "]");
    ASSERT_EQ(page.markers().size(), 1u);
    EXPECT_EQ(page.markers()[0].lane, 1);
    EXPECT_EQ(page.markers()[0].count, 1u);
}

// Close together, one rule's findings on a lane are one marker; another
// rule, another lane or a place far off each have their own.
TEST(PageFindings, MarksOneRulesFindingsCloseTogetherAsOne) {
    PageFindings page(same);
    const FindingText text;
    // Ten findings of rule 21 on channel 1 at ticks 0 to 9 share the first marker. The four after
    // the loop differ from them in rule, channel, missing channel or distance, which makes 5
    // markers and 10 + 4 = 14 findings. Markers keep the order in which they were opened, so index
    // 3 is the finding without a channel.
    for (std::uint32_t tick = 0; tick < 10; ++tick)
        page.add(finding(text, 21, tick));
    page.add(finding(text, 4, 5));
    page.add(finding(text, 21, 5, 2));
    page.add(finding(text, 21, 5, 0));
    page.add(finding(text, 21, 1000000));
    page.finish();
    ASSERT_EQ(page.markers().size(), 5u);
    EXPECT_EQ(page.markers()[0].count, 10u);
    EXPECT_EQ(page.markers()[0].firstTick, 0u);
    EXPECT_EQ(page.markers()[0].lastTick, 9u);
    EXPECT_EQ(page.markers()[3].lane, 0);  // no channel: the song's own lane
    EXPECT_EQ(markedCount(page), 14u);
    EXPECT_EQ(page.listed().size(), 14u);
    EXPECT_TRUE(page.allListed());
}

// Beyond the findings listed whole, the page still lists the finding each
// marker opens with, and every finding stays counted on a marker.
TEST(PageFindings, ListsTheFirstFindingOfEachMarkerBeyondTheListedOnes) {
    PageFindings page(same);
    const FindingText text;
    // Seven rules and sixteen channels have no common factor, so the loop goes through all 112
    // pairs before one returns, 112 * 97 = 10,864 ticks later. That opens far more places than a
    // few markers could cover and puts the marker limit to work.
    const std::uint64_t total = 50000;
    for (std::uint64_t i = 0; i < total; ++i)
        page.add(finding(text, 20 + static_cast<int>(i % 7), static_cast<std::uint32_t>(i * 97),
                         1 + static_cast<int>(i % 16)));
    page.finish();
    EXPECT_EQ(page.count(), total);
    EXPECT_FALSE(page.allListed());
    EXPECT_LE(page.markers().size(), PageFindings::kMarkerLimit);
    EXPECT_EQ(markedCount(page), total);
    for (const reports::FindingMarker& m : page.markers())
        EXPECT_TRUE(listed(page, m.first)) << m.first;
    // ASSERT ends the case at the first gap instead of printing a failure for each missing
    // ordinal.
    for (std::uint64_t i = 0; i < PageFindings::kListedAll; ++i)
        ASSERT_TRUE(listed(page, i)) << i;
    // Past the first kListedAll findings, a marker adds at most the one finding it opens with.
    EXPECT_LE(page.listed().size(), PageFindings::kListedAll + page.markers().size());
    EXPECT_TRUE(std::is_sorted(page.listed().begin(), page.listed().end(),
                               [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; }));
}

// A run whose observer hands its findings to a page, and the page written
// through the run driver as the command line writes it.
struct PageObserver : core::MemoryObserver {
    run::SongTextDecoder decoder;
    // The lambda holds this, so a PageObserver has to stay where it was built. The decoder is
    // declared first and is thus destroyed after the findings that call it.
    PageFindings findings{[this](std::string_view text) { return decoder.toUtf8(text); }};
    PageObserver() { setTakesFindings(true); }
    void finding(const core::Finding& f) override { findings.add(f); }
};

// Members are destroyed in reverse order: the run goes before the timeline it points to and the
// observer it was made with, and the folder goes last. Keep run below them.
struct PageRun {
    test::TempDir dir;
    settings::RunSettings settings;
    PageObserver observer;
    core::SongTimeline timeline;
    std::unique_ptr<core::CheckRun> run;
    run::RunOutcome outcome;
    std::string page;

    PageRun(const Bytes& song, const std::string& name, settings::RunSettings s,
            std::string voiceList = "")
        : settings(std::move(s)) {
        settings.outputFolder = dir.folder();
        settings.outputHtml = 1;
        const std::string path = dir.file(name);
        test::writeFile(path, std::string(song.begin(), song.end()));
        run = core::makeCheckRun(settings, observer);
        // Set before openSong, because the callback passes the same timeline to songPage.
        run->timeline = &timeline;
        outcome =
            run::openSong(*run, path, {}, [&](const core::CheckRun& r, const run::RunOutcome&) {
                // The collection must be closed before songPage reads its list and markers.
                observer.findings.finish();
                reports::PageFacts facts;
                facts.path = observer.decoder.toUtf8(r.files.inputPath);
                facts.title = observer.decoder.toUtf8(r.ctx.songTitle.data());
                facts.copyright = observer.decoder.toUtf8(r.ctx.copyright.data());
                facts.voiceList = voiceList;
                facts.status = "checked";
                facts.warnings = r.report.warningFindings;
                facts.errors = r.report.errorFindings;
                facts.byRule = r.report.findingsByRule;
                // Line ends are converted once, on the finished text, so the parts of the page can
                // be built with a plain LF.
                return reports::withCrLf(reports::songPage(r, facts, observer.findings, timeline));
            });
        // A page that was not written reads as empty, which the cases rule out before they search
        // it.
        page = test::readFile(run->files.pagePath).value_or("");
    }
};

// A song whose name, title and copyright are markup: each shows as text,
// and the page holds its own script alone.
TEST(SongPage, ShowsEveryTextOfTheSongAsText) {
    SmfBuilder b;
    b.text(0x03, "\"><script>alert(1)</script>")
        .text(0x02, "<b onmouseover=alert(2)>(C)</b>")
        .timeSignature(4, 2, 24, 8)
        .noteOn(0, 60, 8)
        .delta(480)
        .noteOff(0, 60);
    const PageRun p(b.bytes(), "<img src=x onerror=alert(1)>.mid",
                    test::withoutInitBlockChecks(test::defaultSettings()));
    ASSERT_FALSE(p.page.empty());
    EXPECT_EQ(occurrences(p.page, "<script"), 1u);
    EXPECT_EQ(occurrences(p.page, "<img"), 0u);
    // The blank in "<b " keeps "<body" from matching.
    EXPECT_EQ(occurrences(p.page, "<b "), 0u);
    EXPECT_NE(p.page.find("<h1>&lt;img src=x onerror=alert(1)&gt;.mid</h1>"), std::string::npos);
    EXPECT_NE(p.page.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(p.page.find("&lt;b onmouseover=alert(2)&gt;(C)&lt;/b&gt;"), std::string::npos);
}

// The page loads nothing, links only within itself, and ends its lines as
// every output file does.
TEST(SongPage, IsSelfContainedWithCrLfLineEnds) {
    const PageRun p(test::cleanSong(), "clean.mid", test::defaultSettings());
    ASSERT_FALSE(p.page.empty());
    EXPECT_EQ(p.outcome.status, run::RunStatus::Checked);
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(occurrences(p.page, "\n"), occurrences(p.page, "\r\n"));
    EXPECT_EQ(occurrences(p.page, " src="), 0u);
    EXPECT_EQ(occurrences(p.page, "url("), 0u);
    // The raw string needs the delimiter re because the pattern itself contains )", which would
    // end it early.
    const std::regex link(R"re(href="([^"]*)")re");
    for (auto it = std::sregex_iterator(p.page.begin(), p.page.end(), link);
         it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[1].str().front(), '#') << (*it)[1].str();
    EXPECT_NE(p.page.find("default-src 'none'"), std::string::npos);
    // Only the page itself took its name: no temporary is left beside it.
    EXPECT_EQ(p.dir.names(), (std::vector<std::string>{"clean.html", "clean.mid"}));
}

// Each finding is a row and counted on a marker; rows and markers link.
TEST(SongPage, HasARowAndAMarkForEveryFinding) {
    SmfBuilder b;
    b.timeSignature(4, 2, 24, 8);
    // Twelve notes of velocity 5 go round channels 0, 1 and 2. Channel index 2 is what the page
    // calls "Channel 3".
    for (int k = 0; k < 12; ++k)
        b.noteOn(k % 3, 50 + k, 5).delta(480).noteOff(k % 3, 50 + k);
    const PageRun p(b.bytes(), "low.mid", test::withoutInitBlockChecks(test::defaultSettings()));
    // Taken from the run's own report, not from the page's collection, so the two counts check
    // each other.
    const std::uint64_t found = static_cast<std::uint64_t>(p.run->report.findings());
    ASSERT_GT(found, 10u);
    EXPECT_EQ(p.observer.findings.count(), found);
    EXPECT_EQ(occurrences(p.page, "<tr id=\"f"), found);
    std::uint64_t marked = 0;
    // Group 1 is the row a marker links to and group 2 the number of findings it stands for. The
    // counts must add up to the total, and the linked row must exist.
    const std::regex mark(R"re(<a class="mark [a-z]+" href="#(f[0-9]+)" data-count="([0-9]+)")re");
    for (auto it = std::sregex_iterator(p.page.begin(), p.page.end(), mark);
         it != std::sregex_iterator(); ++it) {
        marked += std::stoull((*it)[2].str());
        EXPECT_NE(p.page.find("<tr id=\"" + (*it)[1].str() + "\""), std::string::npos);
    }
    EXPECT_EQ(marked, found);
    EXPECT_NE(p.page.find("Channel 3"), std::string::npos);
}

// Lanes the run did not count say so rather than draw zeros.
TEST(SongPage, SaysWhichLanesTheRunDidNotCount) {
    settings::RunSettings s = test::defaultSettings();
    s.runMode = settings::RunMode::Custom;
    s.checkMask = settings::bitOf(settings::CheckBit::LowVelocity);
    const PageRun p(test::cleanSong(), "clean.mid", s);
    EXPECT_EQ(occurrences(p.page, "not counted in this run"), 2u);
    EXPECT_NE(p.page.find("not counted: the polyphony check is off"), std::string::npos);
    EXPECT_NE(p.page.find("custom: Low Velocity"), std::string::npos);
}

// A page that cannot be written whole replaces nothing: the earlier page
// and the other outputs of the run stay as they were.
TEST(SongPage, ThatCannotBeWrittenReplacesNoOutput) {
    const test::TempDir dir;
    const std::string song = dir.file("song.mid");
    const Bytes bytes = test::cleanSong();
    test::writeFile(song, std::string(bytes.begin(), bytes.end()));
    test::writeFile(dir.file("song.html"), "earlier page");
    test::writeFile(dir.file("song.TXT"), "earlier listing");
    settings::RunSettings s = test::defaultSettings(dir.folder());
    s.outputHtml = 1;
    s.outputMidiText = 1;
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(s, observer);
    run::RunOutcome outcome;
    {
        // The 64 KiB page runs into this limit of 4096 bytes. The inner block ends the limit
        // before the checks below read files again.
        const test::FileSizeLimit limit(4096);
        outcome = run::openSong(*run, song, {}, [](const core::CheckRun&, const run::RunOutcome&) {
            return std::string(64 * 1024, 'x');
        });
    }
    EXPECT_TRUE(outcome.writeFailed);
    EXPECT_EQ(test::readFile(dir.file("song.html")), "earlier page");
    EXPECT_EQ(test::readFile(dir.file("song.TXT")), "earlier listing");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.TXT", "song.html", "song.mid"}));
}

// Without a writer the page's output is dropped, and nothing replaced.
TEST(SongPage, WithoutAWriterNothingIsWritten) {
    const test::TempDir dir;
    const std::string song = dir.file("song.mid");
    const Bytes bytes = test::cleanSong();
    test::writeFile(song, std::string(bytes.begin(), bytes.end()));
    settings::RunSettings s = test::defaultSettings(dir.folder());
    s.outputHtml = 1;
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(s, observer);
    // No callback is passed although outputHtml is on. That does not count as a failed write, and
    // the folder holds the song alone.
    const run::RunOutcome outcome = run::openSong(*run, song);
    EXPECT_FALSE(outcome.writeFailed);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.mid"});
}

}  // namespace
}  // namespace vormel
