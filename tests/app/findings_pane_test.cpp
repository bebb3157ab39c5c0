#include "app/findings_pane.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "app/desktop_observer.h"
#include "app/main_frame.h"
#include "app/midi_text_store.h"
#include "app/song_result.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using app::MidiTextStore;
using app::SongResult;
using test::SmfBuilder;
using Texts = std::vector<std::string>;

// A song checked as the desktop checks it, its result kept.
std::shared_ptr<SongResult> checked(const test::Bytes& song,
                                    settings::RunSettings settings = test::defaultSettings()) {
    const test::TempDir dir;
    const std::string path = dir.file("SONG.MID");
    test::writeFile(path, std::string(song.begin(), song.end()));
    settings.outputFolder = dir.folder();
    app::CMainFrame frame;
    app::DesktopObserver observer(frame);
    auto result = std::make_shared<SongResult>();
    result->path = path;
    observer.collectInto(result.get());
    auto run = core::makeCheckRun(settings, observer);
    run::openSong(*run, path);
    return result;
}

// The conductor track's clean head, then in track 1 a note of low velocity
// (a warning the MIDI text file lists with its line) and in track 2 a tempo
// out of range (an error, which has no line).
test::Bytes warningAndError() {
    SmfBuilder b;
    test::cleanHead(b.track())
        .track()
        .delta(1920)
        .noteOn(0, 60)
        .delta(0)
        .noteOn(1, 64, 5)
        .delta(480)
        .noteOn(0, 60, 0)
        .noteOn(1, 64, 0)
        .track()
        .delta(1920)
        .tempo(8000000)
        .control(2, 10, 64);
    return b.bytes();
}

std::size_t findingWith(const app::FindingStore& store, std::string_view message) {
    for (std::size_t i = 0; i < store.size(); ++i)
        if (store.message(i).find(message) != std::string_view::npos)
            return i;
    ADD_FAILURE() << "no finding " << message;
    return 0;
}

Texts excerptLines(const SongResult& song, std::size_t finding, std::size_t before,
                   std::size_t after) {
    Texts out;
    for (const MidiTextStore::ExcerptLine& l :
         song.listing.excerpt(*song.findings, finding, before, after))
        out.push_back(std::string(l.gapBefore ? "... " : "") + (l.atEvent ? "> " : "  ") +
                      (l.quoted ? "(quoted) " : "") + l.text);
    return out;
}

TEST(MidiTextStore, AFindingShowsItsEventsLineAmongItsNeighbours) {
    const auto song = checked(warningAndError());
    const app::FindingStore& findings = *song->findings;
    ASSERT_EQ(findings.size(), 2u);

    // The warning's own line, marked, between the events around it.
    EXPECT_EQ(excerptLines(*song, findingWith(findings, "low velocity"), 2, 2),
              (Texts{"   1:1:240   \tRQ ON", "   2:1:0     \tOn\t1Ch\t60\t100",
                     ">  2:1:0     \tOn\t2Ch\t64\t5", "   2:1:0     \tCtrl\t3Ch\t#10\t64",
                     "   2:2:0     \tOff\t1Ch\t60\t0"}));
    // The error's event has no line: the finding's quote stands in its place,
    // after the lines of the tracks before it at that tick.
    const std::size_t tempo = findingWith(findings, "tempo should");
    EXPECT_EQ(excerptLines(*song, tempo, 1, 1),
              (Texts{"   2:1:0     \tOn\t2Ch\t64\t5",
                     "> (quoted) " + std::string(findings.eventText(tempo)),
                     "   2:1:0     \tCtrl\t3Ch\t#10\t64"}));
}

TEST(MidiTextStore, KeepsOnlyTheLinesNearFindingsAndMarksTheGaps) {
    constexpr std::uint32_t kLines = 1000;
    constexpr std::uint32_t k = MidiTextStore::kContextLines;
    MidiTextStore store;
    app::FindingStore findings;
    std::vector<std::string> texts;
    texts.reserve(kLines);
    const auto line = [&](std::uint32_t n) {
        texts.push_back("line " + std::to_string(n));
        store.addLine({n, 0, n, texts.back()});
    };
    const auto finding = [&](std::uint32_t n) {
        core::Finding f;
        f.tick = n;
        f.offset = n;
        f.eventText = "quote";
        f.paddedPosition = " 1:1:0";
        findings.add(f);
        store.noteFinding();
    };
    for (std::uint32_t n = 0; n < kLines; ++n) {
        if (n == 100 || n == 500)
            finding(n);
        line(n);
    }
    // Two windows: before each finding and from its line on.
    ASSERT_EQ(texts.size(), kLines);
    EXPECT_EQ(store.size(), 2 * (2 * k));
    EXPECT_EQ(store.text(0), "line " + std::to_string(100 - k));
    SongResult song;
    song.findings = std::make_shared<app::FindingStore>(findings);
    song.listing = store;
    const Texts around = excerptLines(song, 1, 2, 1);
    EXPECT_EQ(around, (Texts{"  line 498", "  line 499", "> line 500", "  line 501"}));
    // Across the gap between the windows.
    const Texts first = excerptLines(song, 0, 0, 2 * k);
    EXPECT_EQ(first.front(), "> line 100");
    EXPECT_EQ(first[k], "... " + std::string("  line ") + std::to_string(500 - k));
}

TEST(FindingsPane, ChoosingAFindingShowsTheListingAndF8StepsOn) {
    const auto song = checked(warningAndError());
    app::CFindingsPane pane;
    std::vector<std::size_t> chosen;
    pane.onFindingChosen = [&](std::size_t f) { chosen.push_back(f); };
    std::size_t shownCount = 0, totalCount = 0;
    pane.onCountsChanged = [&](std::size_t shown, std::size_t total) {
        shownCount = shown;
        totalCount = total;
    };
    pane.showSong(song);
    EXPECT_EQ(totalCount, 2u);
    EXPECT_EQ(shownCount, 2u);
    const auto& c = pane.controls();
    EXPECT_EQ(c.errors->text().toStdString(), "Errors 1");
    EXPECT_EQ(c.warnings->text().toStdString(), "Warnings 1");
    EXPECT_EQ(c.infos->text().toStdString(), "Infos 0");
    EXPECT_EQ(c.rule->count(), 3);  // all, and the two rules that fired

    pane.resize(900, 600);
    pane.show();
    c.table->setFocus();
    // Down from nothing chosen takes the first row, then the second.
    pane.stepFinding(1);
    ASSERT_EQ(pane.selectedFinding(), std::optional<std::size_t>(0));
    const Texts first = c.listing->shownLines();
    pane.stepFinding(1);
    ASSERT_EQ(pane.selectedFinding(), std::optional<std::size_t>(1));
    EXPECT_NE(c.listing->shownLines(), first);
    // The table's own keys move it too.
    QTest::keyClick(c.table, Qt::Key_Up);
    EXPECT_EQ(pane.selectedFinding(), std::optional<std::size_t>(0));
    EXPECT_EQ(c.listing->shownLines(), first);
    EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1, 0}));
    const std::size_t lowVelocity = findingWith(*song->findings, "low velocity");
    pane.selectFinding(lowVelocity);
    const Texts lines = c.listing->shownLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">  2:1:0     \tOn\t2Ch\t64\t5"), lines.end());
    EXPECT_TRUE(c.listingTitle->text().startsWith("Events around 2:1:0 in track 1"));

    // A filter that hides the finding chosen lets it go, and its listing.
    c.warnings->click();
    EXPECT_EQ(shownCount, 1u);
    EXPECT_FALSE(pane.selectedFinding());
    EXPECT_TRUE(c.listing->shownLines().empty());
    // Choosing it again clears the filters.
    pane.selectFinding(lowVelocity);
    EXPECT_TRUE(c.warnings->isChecked());
    EXPECT_EQ(shownCount, 2u);
    EXPECT_EQ(pane.selectedFinding(), std::optional<std::size_t>(lowVelocity));

    // The search waits for a pause in typing.
    QTest::keyClicks(c.search, "TEMPO");
    EXPECT_EQ(shownCount, 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownCount == 1; }, 2000));
}

}  // namespace
}  // namespace vormel
