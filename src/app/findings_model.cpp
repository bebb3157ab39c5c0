/*
 * Turns a store of findings into a filtered and sorted table for a Qt view. shown_ holds finding
 * numbers in row order and rowOf_ is its inverse, so the two must be rebuilt together. A new store
 * or filter runs refill() and then order() inside a model reset, which drops the view's selection;
 * a sort runs order() alone inside a layout change, which carries the selection along. Cells are
 * read by going from row to finding number to store, so the store must not change while it is set
 * here.
 */
#include "app/findings_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <numeric>

#include "app/gui_text.h"
#include "core/rule_catalogue.h"

namespace vormel::app {

namespace {

using core::Severity;

// Bytes outside A to Z pass unchanged, so the multi-byte sequences of UTF-8 survive folding and
// still compare byte for byte.
char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), foldAscii);
    return out;
}

// needle is folded already.
bool containsFolded(std::string_view haystack, std::string_view needle) {
    // Only the haystack's letters are folded here, one at a time, so no copy is made per finding.
    // An empty needle never arrives: passes() settles that case first.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char h, char n) { return foldAscii(h) == n; }) != haystack.end();
}

// A number the catalogue does not know gives an empty name, which ruleTitle() leaves out and the
// text filter cannot match.
std::string_view ruleName(int rule) {
    const core::Rule* r = core::findRule(rule);
    return r != nullptr ? r->name : std::string_view();
}

QString ruleTitle(int rule) {
    const std::string_view name = ruleName(rule);
    QString title = QString::number(rule);
    if (!name.empty())
        title += ' ' + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return title;
}

QString latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A mark of the severity's colour: a disc with a cross for an error, a
// triangle with a bar for a warning, a disc with an "i" for an info.
QIcon paintSeverityIcon(Severity severity) {
    constexpr int kSize = 16;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is filled without an outline; the white pen is set only after it, for the mark on
    // top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(severityColour(severity));
    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap);
    switch (severity) {
        case Severity::Error:
            painter.drawEllipse(QRectF(1, 1, 14, 14));
            painter.setPen(mark);
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
        case Severity::Warning: {
            QPainterPath triangle;
            triangle.moveTo(8, 1);
            triangle.lineTo(15, 14.5);
            triangle.lineTo(1, 14.5);
            triangle.closeSubpath();
            painter.drawPath(triangle);
            painter.setPen(mark);
            painter.drawLine(QPointF(8, 6), QPointF(8, 9.5));
            painter.drawPoint(QPointF(8, 12.3));
            break;
        }
        case Severity::Info:
            painter.drawEllipse(QRectF(1, 1, 14, 14));
            painter.setPen(mark);
            painter.drawPoint(QPointF(8, 4.8));
            painter.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
            break;
    }
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QColor severityColour(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return QColor(198, 40, 40);
        case Severity::Warning:
            return QColor(230, 120, 0);
        case Severity::Info:
            // Info leaves the switch and takes the value below, so that every path returns a
            // colour.
            break;
    }
    return QColor(21, 101, 192);
}

QIcon severityIcon(Severity severity) {
    return paintSeverityIcon(severity);
}

QString severityTitle(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "Error";
        case Severity::Warning:
            return "Warning";
        case Severity::Info:
            break;
    }
    return "Info";
}

// The icons are painted once here, since data() is asked for them again at each repaint. They are
// pixmaps, so the application object must exist before a model does.
CFindingsModel::CFindingsModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const Severity s : {Severity::Error, Severity::Warning, Severity::Info})
        icons_[static_cast<std::size_t>(s)] = severityIcon(s);
}

// The filter and the sort column stay as they were and are applied to the new store. The old
// finding numbers mean nothing in it, so both row tables are rebuilt before the reset ends.
void CFindingsModel::setStore(std::shared_ptr<const FindingStore> store) {
    beginResetModel();
    store_ = std::move(store);
    refill();
    endResetModel();
}

void CFindingsModel::setFilter(const FindingFilter& filter) {
    // An unchanged filter must not cause a reset, which would cost the view its selection and
    // scroll position.
    if (filter == filter_)
        return;
    beginResetModel();
    filter_ = filter;
    foldedText_ = folded(filter_.text);
    refill();
    endResetModel();
}

int CFindingsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int CFindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFindingColumns;
}

QVariant CFindingsModel::data(const QModelIndex& index, int role) const {
    // findingAt() does not check its row, so a stale or foreign index has to be stopped here.
    if (!index.isValid() || !store_ || index.row() >= rowCount())
        return {};
    const std::size_t i = findingAt(index.row());
    const StoredFinding& f = (*store_)[i];
    const auto column = static_cast<FindingColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case FindingColumn::Position:
                    return latin(store_->position(i));
                case FindingColumn::Track:
                    return f.track;
                case FindingColumn::Channel:
                    // Channel 0 marks an event without a channel and shows as a blank cell, not as
                    // a number.
                    return f.channel == 0 ? QVariant(QString()) : QVariant(f.channel);
                case FindingColumn::Event:
                    if (f.structural())
                        return "header field " + latin(store_->field(i));
                    return displayText(eventFields(store_->eventText(i)));
                case FindingColumn::Rule:
                    return ruleTitle(f.rule);
                case FindingColumn::Severity:
                    return severityTitle(f.severity);
                case FindingColumn::Message:
                    return displayText(store_->message(i));
            }
            break;
        case Qt::DecorationRole:
            if (column == FindingColumn::Severity)
                return icons_[static_cast<std::size_t>(f.severity)];
            break;
        case Qt::ForegroundRole:
            if (column == FindingColumn::Severity)
                return severityColour(f.severity);
            break;
        case Qt::TextAlignmentRole:
            if (column == FindingColumn::Track || column == FindingColumn::Channel)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case Qt::ToolTipRole:
            if (column == FindingColumn::Rule) {
                const core::Rule* r = core::findRule(f.rule);
                return r != nullptr ? latin(r->summary) : QVariant();
            }
            // These two columns can be wider than their cells, so the tip repeats the whole text.
            if (column == FindingColumn::Message || column == FindingColumn::Event)
                return data(index, Qt::DisplayRole);
            break;
        default:
            break;
    }
    return {};
}

QVariant CFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles stand in the order of FindingColumn; a column added there needs its title at the
    // same place and a higher kFindingColumns.
    static constexpr const char* kTitles[kFindingColumns] = {
        "Position", "Track", "Ch", "Event", "Rule", "Severity", "Message"};
    return section >= 0 && section < kFindingColumns ? QString(kTitles[section]) : QVariant();
}

void CFindingsModel::sort(int column, Qt::SortOrder order) {
    // Qt passes column -1 for "no sorting"; the rows then keep the order they have.
    if (column < 0 || column >= kFindingColumns)
        return;
    // Views may save their selection as persistent indexes in answer to this signal, so the list
    // of them is taken only afterwards.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> findings;
    findings.reserve(static_cast<std::size_t>(before.size()));
    // Rows are about to move but finding numbers are not, so each index is remembered by its
    // finding. If finding 7 is selected on row 0 and the sort puts it on row 4, its index is moved
    // to row 4.
    for (const QModelIndex& index : before)
        findings.push_back(findingAt(index.row()));
    sortColumn_ = column;
    sortOrder_ = order;
    // The parameter hides the method of the same name, hence "this".
    this->order();
    QModelIndexList after;
    after.reserve(before.size());
    // A sort hides nothing, so each of these findings still has a row and rowOf_ cannot give -1
    // here.
    for (qsizetype k = 0; k < before.size(); ++k)
        after.push_back(index(rowOf_[findings[static_cast<std::size_t>(k)]], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<int> CFindingsModel::rowOf(std::size_t finding) const {
    // A number past the store's end and a finding hidden by the filter give the same answer: no
    // row.
    if (finding >= rowOf_.size() || rowOf_[finding] < 0)
        return std::nullopt;
    return rowOf_[finding];
}

bool CFindingsModel::passes(std::size_t i) const {
    const StoredFinding& f = (*store_)[i];
    // The cheap tests on numbers come first; the text search runs only for findings that pass them
    // all.
    if (!filter_.severities[static_cast<std::size_t>(f.severity)])
        return false;
    if (filter_.rule >= 0 && f.rule != filter_.rule)
        return false;
    // Channel 0 is a choice of its own and keeps just the events without a channel; only a
    // negative value lets all through.
    if (filter_.channel >= 0 && f.channel != filter_.channel)
        return false;
    if (foldedText_.empty())
        return true;
    return containsFolded(store_->message(i), foldedText_) ||
           containsFolded(store_->eventText(i), foldedText_) ||
           containsFolded(ruleName(f.rule), foldedText_) ||
           containsFolded(store_->field(i), foldedText_);
}

void CFindingsModel::refill() {
    shown_.clear();
    if (store_) {
        shown_.reserve(store_->size());
        for (std::size_t i = 0; i < store_->size(); ++i)
            if (passes(i))
                shown_.push_back(i);
    }
    // This runs without a store too, as it also empties rowOf_.
    order();
}

void CFindingsModel::order() {
    if (store_) {
        const FindingStore& s = *store_;
        const auto column = static_cast<FindingColumn>(sortColumn_);
        // Each comparison is of the column's key, then of song order.
        const auto songOrder = [&s](std::size_t a, std::size_t b) {
            const StoredFinding& x = s[a];
            const StoredFinding& y = s[b];
            if (x.tick != y.tick)
                return x.tick < y.tick;
            if (x.track != y.track)
                return x.track < y.track;
            if (x.offset != y.offset)
                return x.offset < y.offset;
            // The finding number settles full ties, so no two findings compare equal and
            // std::sort, which is not stable, still gives the same order each time.
            return a < b;
        };
        // Builds a comparison from a function that reads one column's key. Two findings of rule 5
        // at ticks 480 and 960 have equal keys, so songOrder decides and, ascending, the one at
        // 480 comes first.
        const auto byKey = [&](auto key) {
            return [&s, key, songOrder](std::size_t a, std::size_t b) {
                const auto ka = key(s, a);
                const auto kb = key(s, b);
                if (ka != kb)
                    return ka < kb;
                return songOrder(a, b);
            };
        };
        const auto sortBy = [&](auto less) {
            if (sortOrder_ == Qt::AscendingOrder)
                std::sort(shown_.begin(), shown_.end(), less);
            else
                std::sort(shown_.begin(), shown_.end(),
                          [&less](std::size_t a, std::size_t b) { return less(b, a); });
        };
        switch (column) {
            case FindingColumn::Position:
                sortBy(songOrder);
                break;
            case FindingColumn::Track:
                sortBy(byKey([](const FindingStore& st, std::size_t i) { return st[i].track; }));
                break;
            case FindingColumn::Channel:
                sortBy(byKey([](const FindingStore& st, std::size_t i) { return st[i].channel; }));
                break;
            case FindingColumn::Event:
                sortBy(byKey([](const FindingStore& st, std::size_t i) {
                    // The key starts at the first tab, so events sort by command and values and
                    // not by the position in front. A text without a tab has an empty key and
                    // sorts first. The key is a view into the store, so comparing copies no text.
                    const std::string_view text = st.eventText(i);
                    const std::size_t tab = text.find('\t');
                    return tab == std::string_view::npos ? std::string_view() : text.substr(tab);
                }));
                break;
            case FindingColumn::Rule:
                sortBy(byKey([](const FindingStore& st, std::size_t i) { return st[i].rule; }));
                break;
            case FindingColumn::Severity:
                sortBy(byKey([](const FindingStore& st, std::size_t i) {
                    return static_cast<int>(st[i].severity);
                }));
                break;
            case FindingColumn::Message:
                sortBy(byKey([](const FindingStore& st, std::size_t i) { return st.message(i); }));
                break;
        }
    }
    // Everything starts as hidden, then the shown rows are filled in. With five findings and
    // shown_ holding 4, 0, rowOf_ becomes 1, -1, -1, -1, 0.
    rowOf_.assign(store_ ? store_->size() : 0, -1);
    for (std::size_t row = 0; row < shown_.size(); ++row)
        rowOf_[shown_[row]] = static_cast<int>(row);
}

}  // namespace vormel::app
