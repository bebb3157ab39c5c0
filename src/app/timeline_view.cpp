/*
 * Draws one song's run along its ticks: lanes for polyphony, traffic, tempo and the channels in
 * use, with a marker for each finding that can be clicked. showSong lays out the lanes and fits
 * the zoom; from then on the zoom in pixels per tick and the two scroll bars decide what is seen,
 * and xOfTick and tickOfX convert between ticks and window pixels. Lane positions are content
 * coordinates, from which yOffset is taken to reach the window. Painting, hit testing and marking
 * share one formula for a marker's place, so a change to it has to be made in each. The pane at
 * the end adds a caption that describes the marked finding.
 */
#include "app/timeline_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/findings_model.h"
#include "app/gui_text.h"
#include "app/song_result.h"
#include "core/rule_catalogue.h"

namespace vormel::app {

namespace {

using core::Severity;

// Also the top of the first lane, so content and window coordinates agree while the view is
// scrolled to the top.
constexpr int kAxisHeight = 30;
constexpr int kLaneGap = 4;
constexpr int kCurveHeight = 76;
constexpr int kTrafficHeight = 56;
constexpr int kTempoHeight = 48;
// Holds three rows of markers, centred 7, 13 and 19 pixels below the lane's top; the lowest row
// still ends inside the 26 pixels.
constexpr int kMarkerLaneHeight = 26;
constexpr int kChannelHeight = 34;
constexpr int kRightMargin = 12;
constexpr double kMarkerRadius = 4.5;
// How near a click must come to a marker to choose it.
constexpr double kPickDistance = 7;
constexpr double kZoomStep = 1.25;
// Holds characters outside ASCII, so it has to be turned into a QString with fromUtf8, not with
// latin below.
constexpr const char* kTimelineHint =
    "Markers: ◆ error, ▲ warning, ● info. Ctrl+wheel or + and - zoom, the wheel and the "
    "arrow keys scroll, 0 shows the whole song; a click on a marker chooses its finding.";

const QColor kFrame(200, 200, 200);
const QColor kGrid(232, 232, 232);
const QColor kCurve(70, 120, 180);
const QColor kTraffic(90, 150, 90);
const QColor kTempo(130, 80, 160);
const QColor kNotes(120, 120, 120);

QString latin(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The shape of a severity's marker, as the HTML page has them: a diamond
// for an error, a triangle for a warning, a disc for an info.
void drawMarker(QPainter& p, QPointF at, Severity severity, double r) {
    // The brush and pen stay set on the painter afterwards, so a caller that draws more must set
    // its own. The white outline keeps overlapping markers apart.
    p.setBrush(severityColour(severity));
    p.setPen(QPen(Qt::white, 1));
    switch (severity) {
        case Severity::Error: {
            // The points reach one pixel beyond r, since a diamond covers less area than a disc of
            // the same radius.
            const QPointF points[] = {{at.x(), at.y() - r - 1},
                                      {at.x() + r + 1, at.y()},
                                      {at.x(), at.y() + r + 1},
                                      {at.x() - r - 1, at.y()}};
            p.drawPolygon(points, 4);
            break;
        }
        case Severity::Warning: {
            const QPointF points[] = {{at.x(), at.y() - r - 1},
                                      {at.x() + r + 1, at.y() + r},
                                      {at.x() - r - 1, at.y() + r}};
            p.drawPolygon(points, 3);
            break;
        }
        case Severity::Info:
            p.drawEllipse(at, r, r);
            break;
    }
}

}  // namespace

CTimelineView::CTimelineView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Takes the focus by click as well as by Tab; without it the zoom and scroll keys would not
    // arrive.
    setFocusPolicy(Qt::StrongFocus);
    // Move events must come with no button held, or the tooltips would show only during a drag.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // A bar that came and went with the zoom would change the viewport's height each time.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setSingleStep(kChannelHeight);
}

void CTimelineView::showSong(std::shared_ptr<const SongResult> song) {
    song_ = std::move(song);
    // The mark is an index into the former song's findings and means nothing in the new one.
    marked_.reset();
    // The lanes come first: showWholeSong sets the vertical scroll range from the content height
    // that is worked out here.
    layOutLanes();
    showWholeSong();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// Stacks the lanes from the axis down. With both curves measured, polyphony starts at 30, traffic
// at 30 + 76 + 4 = 110, tempo at 170 and the next lane at 222. Without a song or without buckets
// no lane is made, and paintEvent shows a text in their place.
void CTimelineView::layOutLanes() {
    lanes_.clear();
    laneOf_.fill(-1);
    contentHeight_ = kAxisHeight;
    if (!song_ || song_->timeline.bucketCount() == 0)
        return;
    const core::SongTimeline& t = song_->timeline;
    std::array<bool, 17> marked{};  // by channel, 0 for none
    const FindingStore& findings = *song_->findings;
    for (std::size_t i = 0; i < findings.size(); ++i)
        marked[std::min<std::size_t>(findings[i].channel, 16)] = true;
    int y = kAxisHeight;
    const auto add = [&](LaneKind kind, int channel, int height) {
        lanes_.push_back({kind, channel, y, height});
        y += height + kLaneGap;
    };
    // A curve that was not measured keeps a lower lane, where paintEvent writes "not counted", so
    // that its absence is seen.
    add(LaneKind::Polyphony, 0, t.polyphonyMeasured ? kCurveHeight : kMarkerLaneHeight);
    add(LaneKind::Traffic, 0, t.trafficMeasured ? kTrafficHeight : kMarkerLaneHeight);
    add(LaneKind::Tempo, 0, kTempoHeight);
    if (marked[0])
        add(LaneKind::Song, 0, kMarkerLaneHeight);
    // A channel without notes still gets a lane when it has findings, since its markers would
    // otherwise have no place.
    for (int c = 1; c <= core::kTimelineChannels; ++c)
        if (t.noteOns[static_cast<std::size_t>(c - 1)] > 0 || marked[static_cast<std::size_t>(c)])
            add(LaneKind::Channel, c, kChannelHeight);
    contentHeight_ = y;
    // Keeps positions in lanes_, not pointers, with -1 for a channel without a lane; place 0
    // stands for findings without a channel.
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (lanes_[i].kind == LaneKind::Song)
            laneOf_[0] = static_cast<int>(i);
        else if (lanes_[i].kind == LaneKind::Channel)
            laneOf_[static_cast<std::size_t>(lanes_[i].channel)] = static_cast<int>(i);
    }
}

// Gives one name per lane in the order of lanes_; paintEvent relies on the two having the same
// index.
std::vector<QString> CTimelineView::laneNames() const {
    std::vector<QString> names;
    for (const Lane& lane : lanes_) {
        switch (lane.kind) {
            case LaneKind::Polyphony:
                names.push_back("Polyphony");
                break;
            case LaneKind::Traffic:
                names.push_back("Data traffic");
                break;
            case LaneKind::Tempo:
                names.push_back("Tempo");
                break;
            case LaneKind::Song:
                names.push_back("Song");
                break;
            case LaneKind::Channel:
                names.push_back(QString("Channel %1").arg(lane.channel));
                break;
        }
    }
    return names;
}

double CTimelineView::span() const {
    if (!song_)
        return 1;
    // The extra tick gives the last tick some width and keeps the span at 1 or more, so it can be
    // divided by even for a song that ends at tick 0.
    return std::max<double>(static_cast<double>(song_->timeline.endTick) + 1, 1);
}

double CTimelineView::plotWidth() const {
    // A viewport narrower than the label column still gives 1, which keeps the fitting zoom above
    // zero.
    return std::max(1, viewport()->width() - kLabelWidth - kRightMargin);
}

double CTimelineView::firstTick() const {
    return pixelsPerTick_ > 0 ? horizontalScrollBar()->value() / pixelsPerTick_ : 0;
}

// At half a pixel per tick and a scroll of 100, tick 960 stands 480 - 100 = 380 pixels right of
// the label column. tickOfX is the inverse and gives 0 while no zoom has been set.
double CTimelineView::xOfTick(double tick) const {
    return kLabelWidth + tick * pixelsPerTick_ - horizontalScrollBar()->value();
}

double CTimelineView::tickOfX(double x) const {
    return pixelsPerTick_ > 0 ? (x - kLabelWidth + horizontalScrollBar()->value()) / pixelsPerTick_
                              : 0;
}

int CTimelineView::yOffset() const {
    return verticalScrollBar()->value();
}

void CTimelineView::showWholeSong() {
    // The fitting zoom is also the smallest one zoomBy allows.
    pixelsPerTick_ = plotWidth() / span();
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void CTimelineView::zoomBy(double factor, int aboutX) {
    const double fit = plotWidth() / span();
    // Must be read before the zoom changes, as tickOfX uses the current zoom and scroll value.
    const double anchorTick = tickOfX(aboutX);
    // A short song may fit at more than kMaxPixelsPerTick; the upper bound then rises to the fit,
    // because std::clamp needs its bounds in order.
    const double zoom = std::clamp(pixelsPerTick_ * factor, fit, std::max(fit, kMaxPixelsPerTick));
    if (zoom == pixelsPerTick_)
        return;
    pixelsPerTick_ = zoom;
    // The new range has to be in place first, or setValue would cut the new position to the old
    // maximum. With 100 pixels from the label column to the pointer and no scroll, a zoom from 0.1
    // to 0.125 keeps tick 1000 in place by scrolling to 125 - 100 = 25.
    updateScrollBars();
    // The tick under the pointer stays under it.
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(anchorTick * pixelsPerTick_ - (aboutX - kLabelWidth))));
    viewport()->update();
}

void CTimelineView::updateScrollBars() {
    const double width = span() * pixelsPerTick_;
    QScrollBar* h = horizontalScrollBar();
    // Rounded up so that the song's end can be reached: 1000.2 pixels of song in a plot of 800
    // give a maximum of 201.
    h->setRange(0, std::max(0, static_cast<int>(std::ceil(width - plotWidth()))));
    h->setPageStep(static_cast<int>(plotWidth()));
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    v->setPageStep(viewport()->height());
}

void CTimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A view that showed the whole song goes on doing so.
    const double fit = plotWidth() / span();
    // Asks the range of the size before, which stands until updateScrollBars runs below; a maximum
    // of 0 means that nothing was out of view.
    const bool whole = horizontalScrollBar()->maximum() == 0;
    if (whole || pixelsPerTick_ < fit)
        pixelsPerTick_ = fit;
    updateScrollBars();
}

void CTimelineView::scrollContentsBy(int, int) {
    // The paint methods read the scroll bars themselves, and the axis and the label column do not
    // move with the lanes, so everything is drawn afresh.
    viewport()->update();
}

// Gives null for a channel without a lane or outside 0 to 16. The pointer leads into lanes_ and
// holds only until the lanes are laid out again.
const CTimelineView::Lane* CTimelineView::laneOfChannel(int channel) const {
    const int lane = channel >= 0 && channel < 17 ? laneOf_[static_cast<std::size_t>(channel)] : -1;
    return lane >= 0 ? &lanes_[static_cast<std::size_t>(lane)] : nullptr;
}

void CTimelineView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (!song_ || lanes_.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect(), Qt::AlignCenter,
                   song_ ? "No timeline: the song was not walked."
                         : "The song's timeline shows here once a song is checked.");
        return;
    }
    p.save();
    // From here on the painter takes content coordinates. The clip adds yOffset back to stay fixed
    // in the window: scrolled by 50, it starts at 80 in the content, which is 30 on screen, just
    // under the axis.
    p.translate(0, -yOffset());
    p.setClipRect(QRect(kLabelWidth, yOffset() + kAxisHeight, static_cast<int>(plotWidth()) + 1,
                        viewport()->height()));
    paintGrid(p);
    for (const Lane& lane : lanes_)
        paintLane(p, lane);
    // After the lanes, so that no curve or note box covers a marker.
    paintMarkers(p);
    p.restore();

    // The lanes' names, in a column that stays.
    p.save();
    p.translate(0, -yOffset());
    p.setClipRect(QRect(0, yOffset() + kAxisHeight, kLabelWidth, viewport()->height()));
    const core::SongTimeline& t = song_->timeline;
    const std::vector<QString> names = laneNames();
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        const Lane& lane = lanes_[i];
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(6, lane.top + 2, kLabelWidth - 10, 16), Qt::AlignLeft, names[i]);
        p.setFont(font());
        QString note;
        if (lane.kind == LaneKind::Polyphony)
            note = t.polyphonyMeasured ? QString("limit %1").arg(song_->polyphonyLimit)
                                       : QString("not counted");
        else if (lane.kind == LaneKind::Traffic)
            note = t.trafficMeasured ? QString("threshold %1").arg(song_->trafficThreshold)
                                     : QString("not counted");
        else if (lane.kind == LaneKind::Song)
            note = "no channel";
        else if (lane.kind == LaneKind::Channel)
            note = QString("%1 notes").arg(t.noteOns[static_cast<std::size_t>(lane.channel - 1)]);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRect(6, lane.top + 17, kLabelWidth - 10, 16), Qt::AlignLeft, note);
    }
    p.restore();
    // Runs after the restore, in window coordinates, so the axis stays at the top while the lanes
    // scroll beneath it.
    paintAxis(p);
}

std::vector<std::pair<double, std::uint32_t>> CTimelineView::measureLines() const {
    // The measures in view, each with the x of its start; a number stands
    // only where it has room.
    std::vector<std::pair<double, std::uint32_t>> lines;
    // Goes 40 pixels past the plot's left edge, since a number is drawn to the right of its line
    // and can still be partly in view when the line is not.
    const double left = kLabelWidth - 40;
    const double right = kLabelWidth + plotWidth();
    for (const core::MeasureStart& m : song_->timeline.measures) {
        const double x = xOfTick(m.tick);
        if (x >= left && x <= right)
            lines.emplace_back(x, m.measure);
    }
    return lines;
}

void CTimelineView::paintGrid(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kGrid, 1));
    // Lines closer than a few pixels would only grey the lanes.
    double last = -1000;
    for (const auto& [x, measure] : measureLines()) {
        // Measured from the last line drawn, not from the last measure: of lines at 100, 102 and
        // 104 the first and third are drawn.
        if (x - last < 4)
            continue;
        p.drawLine(QPointF(x, kAxisHeight), QPointF(x, contentHeight_));
        last = x;
    }
    p.restore();
}

void CTimelineView::paintAxis(QPainter& p) {
    const core::SongTimeline& t = song_->timeline;
    p.fillRect(QRect(0, 0, viewport()->width(), kAxisHeight), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(6, 4, kLabelWidth - 10, 16), Qt::AlignLeft, "Measure");
    p.save();
    p.setClipRect(QRect(kLabelWidth, 0, static_cast<int>(plotWidth()) + 1, kAxisHeight));
    double lastLabel = -1000;
    for (const auto& [x, measure] : measureLines()) {
        // A number needs 36 pixels from the last one written. With measures 20 pixels apart every
        // second one is numbered; the others get a shorter, paler tick.
        const bool labelled = x - lastLabel >= 36;
        p.setPen(QPen(labelled ? kFrame : kGrid, 1));
        p.drawLine(QPointF(x, labelled ? 18 : 24), QPointF(x, kAxisHeight));
        if (labelled) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QPointF(x + 3, 15), QString::number(measure));
            lastLabel = x;
        }
    }
    // A mark at each change of time signature.
    p.setPen(Qt::NoPen);
    p.setBrush(kTempo);
    // Changes out of view are not sorted out here; the clip cuts them off.
    for (const core::MeterChange& m : t.meters) {
        const double x = xOfTick(m.tick);
        const QPointF tip[] = {{x - 4, 19}, {x + 4, 19}, {x, 25}};
        p.drawPolygon(tip, 3);
    }
    p.restore();
    p.setPen(kFrame);
    p.drawLine(0, kAxisHeight - 1, viewport()->width(), kAxisHeight - 1);
}

void CTimelineView::paintLane(QPainter& p, const Lane& lane) {
    const core::SongTimeline& t = song_->timeline;
    const QRectF frame(kLabelWidth, lane.top, plotWidth(), lane.height);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    const double bucketTicks = static_cast<double>(t.bucketTicks());
    const double bottom = frame.bottom();
    // The buckets that stand in view.
    const double firstTickShown = std::max(0.0, tickOfX(kLabelWidth));
    const double lastTickShown = tickOfX(kLabelWidth + plotWidth());
    const std::size_t firstBucket = static_cast<std::size_t>(firstTickShown / bucketTicks);
    // One past the last bucket to draw, with one to spare beyond the right edge. If the edge falls
    // 9.2 buckets into the song, the bound is 11 and bucket 10 is the last drawn, unless the song
    // ends sooner.
    const std::size_t lastBucket =
        std::min(t.bucketCount(), static_cast<std::size_t>(lastTickShown / bucketTicks) + 2);
    const auto bucketX = [&](std::size_t i) {
        return xOfTick(static_cast<double>(i) * bucketTicks);
    };

    // A step curve filled down to the lane's bottom, with its limit dashed.
    const auto curve = [&](const auto& values, double limit, const QColor& colour) {
        // The scale takes in the limit and the whole song's values, not only those in view, so it
        // holds still while scrolling and the dashed line stays inside the lane. A limit of 64 and
        // a peak of 100 give a top of 115: in a lane of 76 the peak rises about 63 pixels and the
        // limit about 40.
        double top = std::max(limit, 1.0);
        for (const auto v : values)
            top = std::max(top, static_cast<double>(v));
        top *= 1.15;
        const auto y = [&](double v) {
            return bottom - (lane.height - 4) * std::min(v, top) / top;
        };
        QPainterPath path(QPointF(bucketX(firstBucket), bottom));
        for (std::size_t i = firstBucket; i < lastBucket && i < values.size(); ++i) {
            const double v = y(std::max(0.0, static_cast<double>(values[i])));
            // Goes up or down at the bucket's left edge, then flat to its right edge, so a value
            // holds for the whole bucket and is not sloped into the next.
            path.lineTo(bucketX(i), path.currentPosition().y());
            path.lineTo(bucketX(i), v);
            path.lineTo(bucketX(i + 1), v);
        }
        // Drops from the last step to the bottom, so that closing the path runs along the lane's
        // floor.
        path.lineTo(path.currentPosition().x(), bottom);
        path.closeSubpath();
        QColor fill = colour;
        fill.setAlpha(110);
        p.setPen(QPen(colour, 1));
        p.setBrush(fill);
        p.drawPath(path);
        const double ly = y(limit);
        p.setPen(QPen(severityColour(Severity::Error), 1, Qt::DashLine));
        p.drawLine(QPointF(frame.left(), ly), QPointF(frame.right(), ly));
    };

    // Steps and boxes along the axes need no smoothing, and draw faster without.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (lane.kind) {
        case LaneKind::Polyphony:
            if (t.polyphonyMeasured)
                curve(t.polyphony, song_->polyphonyLimit, kCurve);
            break;
        case LaneKind::Traffic:
            if (t.trafficMeasured)
                curve(t.traffic, song_->trafficThreshold, kTraffic);
            break;
        case LaneKind::Tempo: {
            const auto [slowest, fastest] = core::tempoSpan(t);
            // No tempo is known then, and the lane stays an empty frame.
            if (fastest == 0)
                break;
            // Leaves 5 BPM of room on both sides, but never goes below zero. A steady 120 gives a
            // scale from 115 to 125, so its line runs near the middle of the lane.
            const double low = slowest > 5 ? slowest - 5.0 : 0.0;
            const double range = std::max(1.0, fastest + 5.0 - low);
            const auto y = [&](double bpm) {
                return bottom - 2 - (lane.height - 6) * (bpm - low) / range;
            };
            p.setPen(QPen(kTempo, 1.5));
            // Draws the highest and the lowest tempo of each bucket as two lines, which fall
            // together where both are the same.
            for (const std::vector<std::uint16_t>* values : {&t.tempoHigh, &t.tempoLow}) {
                for (std::size_t i = firstBucket; i < lastBucket && i < values->size(); ++i) {
                    // A zero is a bucket without a tempo and leaves a gap; for the same reason the
                    // upright to the next bucket is drawn only if that one has a value.
                    if ((*values)[i] == 0)
                        continue;
                    const double v = y((*values)[i]);
                    p.drawLine(QPointF(bucketX(i), v), QPointF(bucketX(i + 1), v));
                    if (i + 1 < values->size() && (*values)[i + 1] != 0)
                        p.drawLine(QPointF(bucketX(i + 1), v),
                                   QPointF(bucketX(i + 1), y((*values)[i + 1])));
                }
            }
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRectF(frame.right() - 120, frame.top() + 2, 116, 14), Qt::AlignRight,
                       slowest == fastest ? QString("%1 BPM").arg(fastest)
                                          : QString("%1-%2 BPM").arg(slowest).arg(fastest));
            break;
        }
        case LaneKind::Channel: {
            const std::vector<core::NoteRange>& ranges =
                t.notes[static_cast<std::size_t>(lane.channel - 1)];
            const core::NoteRange span = core::keySpan(ranges);
            // A channel can have a lane for its findings alone; it then has no keys to scale by.
            if (span.empty())
                break;
            const int lowest = span.low, highest = span.high;
            // The height of one key, with both end keys counted: keys 36 to 72 are 37 keys, which
            // share 28 pixels at about 0.76 each.
            const double unit = (lane.height - 6.0) / (highest - lowest + 1);
            p.save();
            // Boxes edge to edge: without smoothing no seam shows between them.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(kNotes);
            // One box for each run of buckets of the same range.
            std::size_t i = firstBucket;
            while (i < lastBucket && i < ranges.size()) {
                const core::NoteRange r = ranges[i];
                std::size_t j = i + 1;
                // Buckets with an equal range join into one box, which saves drawing calls; a run
                // of empty buckets is passed over the same way.
                while (j < lastBucket && j < ranges.size() && ranges[j].low == r.low &&
                       ranges[j].high == r.high)
                    ++j;
                if (!r.empty()) {
                    const double x0 = bucketX(i);
                    // At least one pixel wide, so that a short note does not vanish when the whole
                    // song is shown.
                    const double x1 = std::max(bucketX(j), x0 + 1);
                    p.drawRect(QRectF(x0, bottom - 3 - (r.high - lowest + 1) * unit, x1 - x0,
                                      (r.high - r.low + 1) * unit));
                }
                i = j;
            }
            p.restore();
            break;
        }
        case LaneKind::Song:
            break;
    }
    p.restore();
}

void CTimelineView::paintMarkers(QPainter& p) {
    const FindingStore& findings = *song_->findings;
    // At most one marker of a severity in three pixels of a lane: a hundred
    // thousand findings draw as fast as a few.
    std::vector<std::int64_t> lastX(17 * 3, -1000000);
    const double left = kLabelWidth - kMarkerRadius;
    const double right = kLabelWidth + plotWidth() + kMarkerRadius;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const StoredFinding& f = findings[i];
        // A structural finding is placed at the song's start instead of at its own tick.
        const double x = xOfTick(f.structural() ? 0 : f.tick);
        if (x < left || x > right)
            continue;
        const Lane* lane = laneOfChannel(f.channel);
        if (lane == nullptr)
            continue;
        // One memory for each channel and severity: channel 2 with severity 1 uses place 2 * 3 + 1
        // = 7, so an error never hides a warning beside it.
        std::int64_t& last = lastX[static_cast<std::size_t>(std::min<int>(f.channel, 16)) * 3 +
                                   static_cast<std::size_t>(f.severity)];
        // Positions 300 to 302 all give 100, and only the first finding there is drawn; 303 gives
        // 101 and is drawn again. The marked finding is drawn in any case.
        const auto px = static_cast<std::int64_t>(std::lround(x)) / 3;
        if (px == last && marked_ != i)
            continue;
        last = px;
        // Errors above warnings above infos, within the lane.
        const double y = lane->top + 7 + static_cast<int>(f.severity) * 6;
        drawMarker(p, QPointF(x, y), f.severity, kMarkerRadius);
    }
    // Drawn again after all the others, so that no neighbour covers it. The dotted line shows even
    // if the finding has no lane. The index is tested here because markFinding stores it
    // unchecked.
    if (marked_ && *marked_ < findings.size()) {
        const StoredFinding& f = findings[*marked_];
        const Lane* lane = laneOfChannel(f.channel);
        const double x = xOfTick(f.structural() ? 0 : f.tick);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawLine(QPointF(x, kAxisHeight), QPointF(x, contentHeight_));
        if (lane != nullptr) {
            const double y = lane->top + 7 + static_cast<int>(f.severity) * 6;
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, y), kMarkerRadius + 4, kMarkerRadius + 4);
            drawMarker(p, QPointF(x, y), f.severity, kMarkerRadius);
        }
    }
}

// Gives the marker's place in the window, by the same sums as paintMarkers, or nothing when it is
// scrolled out of view or has no lane.
std::optional<QPoint> CTimelineView::markerPoint(std::size_t finding) const {
    if (!song_ || finding >= song_->findings->size())
        return std::nullopt;
    const StoredFinding& f = (*song_->findings)[finding];
    const Lane* lane = laneOfChannel(f.channel);
    if (lane == nullptr)
        return std::nullopt;
    const double x = xOfTick(f.structural() ? 0 : f.tick);
    const int y = lane->top + 7 + static_cast<int>(f.severity) * 6 - yOffset();
    if (x < kLabelWidth - 1 || x > kLabelWidth + plotWidth() + 1 || y < kAxisHeight ||
        y > viewport()->height())
        return std::nullopt;
    return QPoint(static_cast<int>(std::lround(x)), y);
}

// Looks for the nearest finding less than 7 pixels away: a marker 3 across and 4 down is 5 away
// and counts. It goes through every finding, so one left undrawn by the thinning in paintMarkers
// can still be found.
std::optional<std::size_t> CTimelineView::findingAt(QPoint point) const {
    if (!song_ || point.x() < kLabelWidth - kPickDistance || point.y() < kAxisHeight)
        return std::nullopt;
    const FindingStore& findings = *song_->findings;
    std::optional<std::size_t> best;
    double bestDistance = kPickDistance;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const StoredFinding& f = findings[i];
        const Lane* lane = laneOfChannel(f.channel);
        if (lane == nullptr)
            continue;
        const double dx = xOfTick(f.structural() ? 0 : f.tick) - point.x();
        // Drops most findings of a long song on the horizontal distance alone, before the costlier
        // full distance.
        if (std::abs(dx) > kPickDistance)
            continue;
        const double dy = lane->top + 7 + static_cast<int>(f.severity) * 6 - yOffset() - point.y();
        const double distance = std::hypot(dx, dy);
        // The first of several at one place: the one the table lists first.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void CTimelineView::markFinding(std::optional<std::size_t> finding) {
    marked_ = finding;
    if (finding && song_ && *finding < song_->findings->size()) {
        const StoredFinding& f = (*song_->findings)[*finding];
        const double x = xOfTick(f.structural() ? 0 : f.tick);
        // Scrolls only if the marker is out of view, so that choosing one on screen does not move
        // the picture. Otherwise it goes to the middle, or as near as the scroll range allows.
        if (x < kLabelWidth || x > kLabelWidth + plotWidth()) {
            const double tick = f.structural() ? 0 : f.tick;
            horizontalScrollBar()->setValue(
                static_cast<int>(std::lround(tick * pixelsPerTick_ - plotWidth() / 2)));
        }
        if (const Lane* lane = laneOfChannel(f.channel)) {
            // A lane that is only partly in view is brought up directly under the axis: a top of
            // 252 scrolls to 222.
            if (lane->top - yOffset() < kAxisHeight ||
                lane->top + lane->height - yOffset() > viewport()->height())
                verticalScrollBar()->setValue(lane->top - kAxisHeight);
        }
    }
    // Needed even when nothing scrolled, to draw the new mark or to clear the old one.
    viewport()->update();
}

void CTimelineView::choose(QPoint at, bool opened) {
    const std::optional<std::size_t> finding = findingAt(at);
    // A click beside the markers leaves the present mark as it is.
    if (!finding)
        return;
    markFinding(finding);
    if (onFindingClicked)
        onFindingClicked(*finding, opened);
}

void CTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        choose(event->position().toPoint(), false);
}

// Qt sends the first click of a double click as a normal press, so the listener hears of the
// finding with opened false before this call with true.
void CTimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        choose(event->position().toPoint(), true);
}

void CTimelineView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<std::size_t> finding = findingAt(event->position().toPoint());
    if (!finding) {
        QToolTip::hideText();
        return;
    }
    // A finding was hit, so there is a song: findingAt returns nothing without one.
    const FindingStore& findings = *song_->findings;
    const std::size_t i = *finding;
    const core::Rule* rule = core::findRule(findings[i].rule);
    QString rows = latin(findings.position(i)) + "  " + severityTitle(findings[i].severity);
    // A rule that the catalogue does not know leaves out its number and name; position, severity
    // and message still show.
    if (rule != nullptr)
        rows += "  " + QString::number(rule->number) + " " + latin(rule->name);
    rows += "\n" + displayText(findings.message(i));
    QToolTip::showText(event->globalPosition().toPoint(), rows, viewport());
}

void CTimelineView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel, so this counts notches.
    const QPoint steps = event->angleDelta() / 120;
    const int at = static_cast<int>(event->position().x());
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch multiplies the zoom, so two notches give 1.25 * 1.25 = 1.5625 and two back
        // undo them, within the limits of zoomBy.
        if (steps.y() != 0)
            zoomBy(std::pow(kZoomStep, steps.y()), at);
    } else if ((event->modifiers() & Qt::ShiftModifier) || steps.x() != 0 ||
               verticalScrollBar()->maximum() == 0) {
        // Along the song: a tilt, Shift, or the wheel when the lanes all show.
        const int along = steps.x() != 0 ? steps.x() : steps.y();
        // An eighth of the plot for each notch: 100 pixels when the page is 800. Turning the wheel
        // up gives a positive step and goes back towards the start.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                        along * horizontalScrollBar()->pageStep() / 8);
    } else {
        verticalScrollBar()->setValue(verticalScrollBar()->value() -
                                      steps.y() * verticalScrollBar()->singleStep());
    }
    event->accept();
}

void CTimelineView::keyPressEvent(QKeyEvent* event) {
    const int middle = kLabelWidth + static_cast<int>(plotWidth() / 2);
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is Shift with the equals key, so zooming in works without Shift.
        case Qt::Key_Equal:
            zoomBy(kZoomStep, middle);
            break;
        case Qt::Key_Minus:
            zoomBy(1 / kZoomStep, middle);
            break;
        case Qt::Key_0:
            showWholeSong();
            break;
        case Qt::Key_Left:
            h->setValue(h->value() - h->pageStep() / 8);
            break;
        case Qt::Key_Right:
            h->setValue(h->value() + h->pageStep() / 8);
            break;
        // The page keys move along the song here, not down the lanes as in an ordinary scroll
        // area.
        case Qt::Key_PageUp:
            h->setValue(h->value() - h->pageStep());
            break;
        case Qt::Key_PageDown:
            h->setValue(h->value() + h->pageStep());
            break;
        case Qt::Key_Home:
            h->setValue(0);
            break;
        case Qt::Key_End:
            h->setValue(h->maximum());
            break;
        default:
            // The up and down arrows come here, and the base class scrolls the lanes with them.
            // The return leaves it to the base class whether the event counts as handled.
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

CTimelinePane::CTimelinePane(QWidget* parent)
    : QWidget(parent), view(new CTimelineView(this)), caption(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    caption->setText(QString::fromUtf8(kTimelineHint));
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(caption);
    layout->addWidget(view, 1);
}

void CTimelinePane::showSong(std::shared_ptr<const SongResult> song) {
    // Keeps a share of its own for the caption before the pointer is moved on to the view.
    song_ = song;
    view->showSong(std::move(song));
    // The view has dropped its mark, so the text of the former finding must go too.
    caption->setText(QString::fromUtf8(kTimelineHint));
}

void CTimelinePane::markFinding(std::optional<std::size_t> finding) {
    // The view is told first and in every case, because an empty value is how its mark is cleared.
    view->markFinding(finding);
    if (!finding || !song_ || *finding >= song_->findings->size()) {
        caption->setText(QString::fromUtf8(kTimelineHint));
        return;
    }
    const FindingStore& findings = *song_->findings;
    const std::size_t i = *finding;
    const StoredFinding& f = findings[i];
    QString text = latin(findings.position(i));
    // Track and channel are named only where they mean something: no track for a structural
    // finding, and no channel when it is 0.
    if (!f.structural())
        text += QString(", track %1").arg(f.track);
    if (f.channel != 0)
        text += QString(", channel %1").arg(f.channel);
    text += ": " + severityTitle(f.severity) + ", " + displayText(findings.message(i));
    caption->setText(text);
}

}  // namespace vormel::app
