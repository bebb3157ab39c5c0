// The timeline tab: the song over its measures as the walk gathered it
// (core::SongTimeline, the record the HTML page draws too): polyphony with
// its limit, data traffic with its threshold, the tempo, the channels'
// notes, and the findings as markers in their severity's colour on their
// channel's lane (those of no channel on the lane "Song"). Ctrl+wheel and
// + and - zoom about the pointer; the wheel, Shift+wheel, the arrow keys,
// Home and End scroll; 0 shows the whole song. A click on a marker chooses
// its finding, a double click also opens the findings tab.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace vormel::app {

struct SongResult;

class CTimelineView : public QAbstractScrollArea {
public:
    explicit CTimelineView(QWidget* parent = nullptr);

    void showSong(std::shared_ptr<const SongResult> song);
    // The finding chosen elsewhere: marked, and scrolled into view.
    void markFinding(std::optional<std::size_t> finding);
    std::optional<std::size_t> markedFinding() const { return marked_; }

    // Called with the finding of a marker clicked; opened: a double click.
    std::function<void(std::size_t finding, bool opened)> onFindingClicked;

    // Pixels per tick: the whole song across the view at the least.
    double zoom() const { return pixelsPerTick_; }
    void zoomBy(double factor, int aboutX);
    void showWholeSong();
    // The tick at the plot's left edge.
    double firstTick() const;

    // Where a finding's marker stands in the viewport, when it is in view;
    // and the finding of the marker under a point.
    std::optional<QPoint> markerPoint(std::size_t finding) const;
    std::optional<std::size_t> findingAt(QPoint point) const;

    // The lanes' names from the top, for tests: "Polyphony", "Channel 10", ...
    std::vector<QString> laneNames() const;

    static constexpr int kLabelWidth = 112;
    static constexpr double kMaxPixelsPerTick = 2.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class LaneKind { Polyphony, Traffic, Tempo, Song, Channel };
    struct Lane {
        LaneKind kind;
        int channel;  // 1-16 for a channel's lane
        int top;      // in the content, below the axis
        int height;
    };
    void layOutLanes();
    void updateScrollBars();
    double plotWidth() const;
    double span() const;
    double xOfTick(double tick) const;  // in the viewport
    double tickOfX(double x) const;
    int yOffset() const;
    const Lane* laneOfChannel(int channel) const;
    void paintLane(class QPainter& p, const Lane& lane);
    void paintMarkers(QPainter& p);
    void paintAxis(QPainter& p);
    void paintGrid(QPainter& p);
    std::vector<std::pair<double, std::uint32_t>> measureLines() const;
    void choose(QPoint at, bool opened);

    std::shared_ptr<const SongResult> song_;
    std::vector<Lane> lanes_;
    std::array<int, 17> laneOf_{};  // by channel (0: none), the lane's index or -1
    int contentHeight_ = 0;
    double pixelsPerTick_ = 0;
    std::optional<std::size_t> marked_;
};

// The tab: a line on the finding chosen above the timeline itself.
class CTimelinePane : public QWidget {
public:
    explicit CTimelinePane(QWidget* parent = nullptr);

    void showSong(std::shared_ptr<const SongResult> song);
    void markFinding(std::optional<std::size_t> finding);

    CTimelineView* view;
    QLabel* caption;

private:
    std::shared_ptr<const SongResult> song_;
};

}  // namespace vormel::app
