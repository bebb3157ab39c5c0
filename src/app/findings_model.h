// The findings table's model: one row per finding of a store, filtered by
// severity, rule, channel and a text, and sorted by any column. It keeps only
// the order of the rows shown; every cell is read from the store when asked.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/finding_store.h"

namespace vormel::app {

enum class FindingColumn { Position, Track, Channel, Event, Rule, Severity, Message };
inline constexpr int kFindingColumns = 7;

struct FindingFilter {
    std::array<bool, 3> severities{true, true, true};  // by core::Severity
    int rule = -1;                                     // -1: every rule
    int channel = -1;                                  // -1: every channel; 0: none
    // Found in the message, the event or the rule's name, ASCII letters of
    // any case; UTF-8 as typed, so a song text in another encoding is not.
    std::string text;

    bool operator==(const FindingFilter&) const = default;
};

// How the table and the timeline show a severity.
QColor severityColour(core::Severity severity);
QIcon severityIcon(core::Severity severity);
QString severityTitle(core::Severity severity);

class CFindingsModel : public QAbstractTableModel {
public:
    explicit CFindingsModel(QObject* parent = nullptr);

    // The store stays the caller's; null shows nothing.
    void setStore(std::shared_ptr<const FindingStore> store);
    const FindingStore* store() const { return store_.get(); }
    void setFilter(const FindingFilter& filter);
    const FindingFilter& filter() const { return filter_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Ties keep song order, so that a sort by rule lists each rule's findings
    // as they stand in the song.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The finding of a row, and the row of a finding when it is shown.
    std::size_t findingAt(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    std::optional<int> rowOf(std::size_t finding) const;
    std::size_t shownCount() const { return shown_.size(); }
    std::size_t totalCount() const { return store_ ? store_->size() : 0; }

private:
    bool passes(std::size_t finding) const;
    void refill();
    void order();

    std::shared_ptr<const FindingStore> store_;
    FindingFilter filter_;
    std::string foldedText_;  // the filter's text, ASCII letters lower case
    int sortColumn_ = static_cast<int>(FindingColumn::Position);
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<std::size_t> shown_;
    std::vector<int> rowOf_;  // by finding; -1 when not shown
    std::array<QIcon, 3> icons_;
};

}  // namespace vormel::app
