/*
 * Runs generated songs through the checker and tests how CTimelineView shows the result, takes
 * clicks, zooms and scrolls. A song passes from bytes to a file, then through a check run that
 * fills a SongResult with findings and a timeline, and the view or the main frame is given that
 * result. Findings are named throughout by their index in the result's store, which is how the
 * table and the timeline refer to the same one. Points are in the coordinates of the view's
 * viewport, so mouse and wheel events go there.
 */
#include "app/timeline_view.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "app/desktop_observer.h"
#include "app/findings_pane.h"
#include "app/main_frame.h"
#include "app/song_result.h"
#include "song_generator.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using app::CTimelineView;
using app::SongResult;
using test::SmfBuilder;

// A song checked as the desktop checks it, its timeline gathered.
std::shared_ptr<SongResult> checked(const test::Bytes& song) {
    const test::TempDir dir;
    const std::string path = dir.file("SONG.MID");
    test::writeFile(path, std::string(song.begin(), song.end()));
    settings::RunSettings settings = test::defaultSettings(dir.folder());
    app::CMainFrame frame;
    app::DesktopObserver observer(frame);
    auto result = std::make_shared<SongResult>();
    result->path = path;
    // Limits come from the same settings the run is made with, so the result carries the values
    // the song was checked against.
    result->polyphonyLimit = settings.polyphonyLimit;
    result->trafficThreshold = settings.dataTrafficPercent;
    // The observer and the run's timeline pointer must both be set before the song is opened, as
    // openSong does the checking and fills them on the way. The result is held by a shared pointer
    // here and outlives the run that writes to it.
    observer.collectInto(result.get());
    auto run = core::makeCheckRun(settings, observer);
    run->timeline = &result->timeline;
    run::openSong(*run, path);
    return result;
}

// Notes on channels 1 and 2 over eight measures, a low velocity at 2:1:0
// (a warning of channel 2) and a tempo out of range in measure 5 (an error
// of no channel).
test::Bytes eightMeasures() {
    SmfBuilder b;
    // A measure is 1920 ticks, so four of them put the tempo at tick 7680, the start of measure 5.
    // At 8000000 microseconds a quarter note it is 7.5 beats a minute, far below the default low
    // limit of 32.
    test::cleanHead(b.track()).delta(1920 * 4).tempo(8000000);
    b.track().delta(1920).noteOn(0, 60);
    // Velocity 0 ends a note. Each pass ends one after 480 ticks and starts the next 1440 later,
    // 1920 in all, so every note begins on a measure.
    for (int m = 0; m < 7; ++m)
        b.delta(480).noteOn(0, 60, 0).delta(1440).noteOn(0, 60);
    b.delta(480).noteOn(0, 60, 0);
    // Channel arguments count from 0, so 1 is channel 2. The velocity of 5 lies under the default
    // limit of 10 and gives the warning.
    b.track().delta(1920).noteOn(1, 40, 5).delta(960).noteOn(1, 40, 0);
    return b.bytes();
}

// Takes the first finding whose message contains the text. With none it records a failure and
// returns 0, so the rest of the test runs on the first finding and its later failures may mislead.
std::size_t findingWith(const app::FindingStore& store, std::string_view message) {
    for (std::size_t i = 0; i < store.size(); ++i)
        if (store.message(i).find(message) != std::string_view::npos)
            return i;
    ADD_FAILURE() << "no finding " << message;
    return 0;
}

// One wheel notch is 120 in Qt's units; positive steps turn the wheel away from the user. The
// event is delivered before sendEvent returns, so the view can be checked straight afterwards.
void wheel(CTimelineView& view, QPoint at, int steps, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), {}, {0, steps * 120}, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &event);
}

TEST(TimelineView, ShowsTheLanesOfTheSongsCurvesChannelsAndFindings) {
    const auto song = checked(eightMeasures());
    // Stops the test if the song gives anything but its two planned findings, since the lanes
    // expected below depend on them.
    ASSERT_EQ(song->findings->size(), 2u);
    EXPECT_GT(song->timeline.bucketCount(), 0u);
    CTimelineView view;
    view.showSong(song);
    std::vector<std::string> names;
    for (const QString& n : view.laneNames())
        names.push_back(n.toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Polyphony", "Data traffic", "Tempo", "Song",
                                               "Channel 1", "Channel 2"}));
    // Without a song, or with a song not walked, no lanes.
    view.showSong(nullptr);
    EXPECT_TRUE(view.laneNames().empty());
    auto unread = std::make_shared<SongResult>();
    view.showSong(unread);
    EXPECT_TRUE(view.laneNames().empty());
}

TEST(TimelineView, AClickOnAMarkerChoosesItsFinding) {
    const auto song = checked(eightMeasures());
    CTimelineView view;
    view.resize(900, 400);
    view.show();
    view.showSong(song);
    std::vector<std::pair<std::size_t, bool>> clicked;
    view.onFindingClicked = [&](std::size_t f, bool opened) { clicked.emplace_back(f, opened); };
    const std::size_t tempo = findingWith(*song->findings, "tempo should");
    const std::size_t velocity = findingWith(*song->findings, "low velocity");
    const std::optional<QPoint> at = view.markerPoint(velocity);
    ASSERT_TRUE(at);
    EXPECT_EQ(view.findingAt(*at), velocity);
    // Forty pixels further down is off the marker, so a click there finds nothing.
    EXPECT_EQ(view.findingAt(*at + QPoint(0, 40)), std::nullopt);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, *at);
    EXPECT_EQ(view.markedFinding(), velocity);
    const std::optional<QPoint> tempoAt = view.markerPoint(tempo);
    ASSERT_TRUE(tempoAt);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, *tempoAt);
    // A double click also sends ordinary presses, which may call the handler in between. Only the
    // first and last calls are therefore compared, and the count is a lower bound.
    ASSERT_GE(clicked.size(), 2u);
    EXPECT_EQ(clicked.front(), std::make_pair(velocity, false));
    EXPECT_EQ(clicked.back(), std::make_pair(tempo, true));
}

TEST(TimelineView, ZoomsAboutThePointerAndScrollsByWheelAndKeys) {
    const auto song = checked(eightMeasures());
    CTimelineView view;
    view.resize(900, 400);
    view.show();
    view.showSong(song);
    const double whole = view.zoom();
    // On opening, the whole song fits the width left of 900 pixels after the label column and a
    // margin of 12. Zoom is in pixels a tick, so the product is the drawn length of the song.
    EXPECT_NEAR(whole * (song->timeline.endTick + 1), 900 - CTimelineView::kLabelWidth - 12, 20);
    EXPECT_EQ(view.firstTick(), 0);

    // Ctrl+wheel: in, about the pointer, whose tick stays under it.
    const QPoint at(CTimelineView::kLabelWidth + 400, 100);
    // The pointer is 400 pixels right of the label column; divided by the zoom, that is its
    // distance in ticks from the first one shown.
    const double tickAt = view.firstTick() + 400 / view.zoom();
    wheel(view, at, 3, Qt::ControlModifier);
    EXPECT_GT(view.zoom(), whole * 1.9);
    // The tolerance is two pixels' worth of ticks plus one, because the scroll position moves in
    // whole steps.
    EXPECT_NEAR(view.firstTick() + 400 / view.zoom(), tickAt, 2 / view.zoom() + 1);
    // Never out past the whole song, nor in past two pixels a tick.
    wheel(view, at, -20, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.zoom(), whole);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view.zoom(), CTimelineView::kMaxPixelsPerTick);

    // Along the song: the keys, the wheel.
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.firstTick(), 0);
    QTest::keyClick(&view, Qt::Key_Right);
    const double stepped = view.firstTick();
    EXPECT_GT(stepped, 0);
    wheel(view, at, -1, Qt::ShiftModifier);
    EXPECT_GT(view.firstTick(), stepped);
    QTest::keyClick(&view, Qt::Key_End);
    // First tick plus visible width in ticks gives the tick at the right edge, which must come
    // near the song's end. The scroll bar's width is taken off, as it narrows the drawing area.
    EXPECT_NEAR(view.firstTick() +
                    (900 - CTimelineView::kLabelWidth - 12 - view.verticalScrollBar()->width()) /
                        view.zoom(),
                song->timeline.endTick, 400);
    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_LT(view.zoom(), CTimelineView::kMaxPixelsPerTick);
    QTest::keyClick(&view, Qt::Key_0);
    EXPECT_DOUBLE_EQ(view.zoom(), whole);
    EXPECT_EQ(view.firstTick(), 0);

    // A finding chosen elsewhere is brought into view.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&view, Qt::Key_Plus);
    const std::size_t velocity = findingWith(*song->findings, "low velocity");
    // Zoomed in fully from the start of the song, the marker lies outside the view and has no
    // point. This makes sure that markFinding really has to scroll.
    EXPECT_FALSE(view.markerPoint(velocity));
    view.markFinding(velocity);
    EXPECT_TRUE(view.markerPoint(velocity));
}

TEST(TimelineView, TheTableAndTheTimelineChooseTogether) {
    const auto song = checked(eightMeasures());
    app::CMainFrame frame;
    frame.resize(1100, 700);
    frame.show();
    // Clicks and marker points depend on the final layout, so the test waits until the window is
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.showSong(song);
    const std::size_t velocity = findingWith(*song->findings, "low velocity");
    const std::size_t tempo = findingWith(*song->findings, "tempo should");
    // Choosing in the table marks the finding in the timeline even though the timeline's tab has
    // not been opened yet.
    frame.findings().selectFinding(velocity);
    EXPECT_EQ(frame.timeline().view->markedFinding(), velocity);

    frame.showTab(app::Tab::Timeline);
    CTimelineView& view = *frame.timeline().view;
    const std::optional<QPoint> at = view.markerPoint(tempo);
    ASSERT_TRUE(at);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, *at);
    EXPECT_EQ(frame.findings().selectedFinding(), tempo);
    // A single click moves the table's selection but must not take the user away from the
    // timeline.
    EXPECT_EQ(frame.tabs().currentIndex(), static_cast<int>(app::Tab::Timeline));
    // A double click opens the findings tab on it.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, *at);
    EXPECT_EQ(frame.tabs().currentIndex(), static_cast<int>(app::Tab::Findings));
}

TEST(TimelineView, ALongSongOfManyFindingsPaintsAtOnce) {
    const auto song = checked(bench::generateLargeSong(400000, 4, 1));
    CTimelineView view;
    view.resize(1000, 600);
    view.show();
    view.showSong(song);
    QElapsedTimer clock;
    // Started after showSong, so only the five paints are timed and not the checking or loading.
    clock.start();
    for (int i = 0; i < 5; ++i)
        view.grab();
    RecordProperty("findings", static_cast<int>(song->findings->size()));
    RecordProperty("milliseconds", static_cast<int>(clock.elapsed()));
    // Guards the measurement: with few findings, a short time would prove nothing about painting
    // many.
    EXPECT_GT(song->findings->size(), 1000u);
#ifdef NDEBUG
    // The limit of one second for five paints applies only where NDEBUG is defined; other builds
    // just record the time.
    EXPECT_LT(clock.elapsed(), 1000);
#endif
}

}  // namespace
}  // namespace vormel
