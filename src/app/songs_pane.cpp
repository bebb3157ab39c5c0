/*
 * Shows the songs of a run as a sortable table and opens the one the user picks. The model holds
 * shared pointers to the results, so a result filled in later needs only songChanged to repaint
 * its row, while setSongs replaces the whole list. Between model and table stands a sorting proxy,
 * so a row of the table is not a row of the model. A double click and the Enter key both end in
 * open, which maps the row back and hands the result to onOpenSong.
 */
#include "app/songs_pane.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/gui_text.h"
#include "app/song_result.h"

namespace vormel::app {

const char* stateName(SongState state) {
    switch (state) {
        case SongState::Waiting:
            return "not checked";
        case SongState::Checked:
            return "checked";
        case SongState::Aborted:
            return "aborted";
        case SongState::Refused:
            return "refused";
        case SongState::Unreadable:
            return "unreadable";
        case SongState::Failed:
            return "failed";
        case SongState::Adjusted:
            return "adjusted";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state has no text here.
    return "";
}

namespace {

// Enter opens the song under the cursor, as a double click does.
class SongsTable : public QTableView {
public:
    using QTableView::QTableView;
    // May stay empty; the keys then get the table's usual handling.
    std::function<void(const QModelIndex&)> onEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt tells the main Return key from the keypad's Enter, so both are asked for. Without a
        // current row the event goes on to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter &&
            currentIndex().isValid()) {
            onEnter(currentIndex());
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// One width fewer than there are columns, because the last column stretches to fill the table.
constexpr int kColumnWidths[kSongColumns - 1] = {360, 200, 60, 70, 60};

}  // namespace

void CSongsModel::setSongs(std::string folder, std::vector<std::shared_ptr<SongResult>> songs) {
    // The reset pair makes the proxy and the table drop the indexes they hold into the old list;
    // both members must change between the two calls.
    beginResetModel();
    folder_ = std::move(folder);
    songs_ = std::move(songs);
    endResetModel();
}

void CSongsModel::songChanged(std::size_t song) {
    // The number counts in the order of the list given to setSongs, not in the sorted order on
    // screen.
    const int row = static_cast<int>(song);
    emit dataChanged(index(row, 0), index(row, kSongColumns - 1));
}

int CSongsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(songs_.size());
}

int CSongsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kSongColumns;
}

QVariant CSongsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Each pointer given to setSongs must be non-null, as it is followed here without a test.
    const SongResult& song = *songs_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<SongColumn>(index.column());
    // A song that was never walked shows blank cells, not zeros that would read as a clean result.
    // Aborted and failed songs do show what was found up to their end.
    const bool counted = song.state != SongState::Waiting && song.state != SongState::Refused &&
                         song.state != SongState::Unreadable;
    if (role == Qt::DisplayRole) {
        switch (column) {
            case SongColumn::Song: {
                std::string_view path = song.path;
                // With an empty folder every path matches and nothing is cut, so the full path
                // shows.
                if (path.starts_with(folder_))
                    path.remove_prefix(folder_.size());
                return pathText(path);
            }
            case SongColumn::State: {
                QString text = stateName(song.state);
                if (!song.stateText.empty())
                    text += ": " + displayText(song.stateText);
                return text;
            }
            case SongColumn::Errors:
                // The count stays a number in the variant, so the proxy sorts 9 before 10; as
                // text, 10 would come first.
                return counted ? QVariant(qulonglong(song.findings->count(core::Severity::Error)))
                               : QVariant();
            case SongColumn::Warnings:
                return counted ? QVariant(qulonglong(song.findings->count(core::Severity::Warning)))
                               : QVariant();
            case SongColumn::Infos:
                return counted ? QVariant(qulonglong(song.findings->count(core::Severity::Info)))
                               : QVariant();
            case SongColumn::Polyphony:
                // Zero is a real count and shows; only the -1 for not counted leaves the cell
                // blank.
                return song.maxPolyphony >= 0 ? QVariant(song.maxPolyphony) : QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole && column != SongColumn::Song && column != SongColumn::State)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == SongColumn::Song)
        return pathText(song.path);
    // The first noted box alone serves as the tooltip.
    if (role == Qt::ToolTipRole && column == SongColumn::State && !song.boxes.empty())
        return displayText(song.boxes.front());
    return {};
}

QVariant CSongsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static constexpr const char* kTitles[kSongColumns] = {"Song",     "Status", "Errors",
                                                          "Warnings", "Infos",  "Max polyphony"};
    return section >= 0 && section < kSongColumns ? QString(kTitles[section]) : QVariant();
}

CSongsPane::CSongsPane(QWidget* parent)
    : QWidget(parent), model_(new CSongsModel(this)), sorted_(new QSortFilterProxyModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    title = new QLabel(
        "Check a folder (File, Open Folder..., or drop one on the window) to "
        "list its songs here.",
        this);
    layout->addWidget(title);
    auto* songs = new SongsTable(this);
    table = songs;
    sorted_->setSourceModel(model_);
    table->setModel(sorted_);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < kSongColumns - 1; ++i)
        table->horizontalHeader()->resizeSection(i, kColumnWidths[i]);
    // Set before sorting is switched on, because setSortingEnabled sorts at once by the
    // indicator's column and order.
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    layout->addWidget(table, 1);
    connect(table, &QTableView::doubleClicked, this, &CSongsPane::open);
    songs->onEnter = [this](const QModelIndex& index) { open(index); };
}

void CSongsPane::setSongs(const std::string& folder,
                          std::vector<std::shared_ptr<SongResult>> songs) {
    std::string_view shown = folder;
    // Drops the closing slash from the title only; a bare "/" keeps it, or the title would name
    // nothing.
    if (shown.size() > 1 && shown.ends_with('/'))
        shown.remove_suffix(1);
    // The title reads the list's size, so it must be set before the list is moved into the model.
    title->setText(folder.empty()
                       ? QString("Songs dropped: %1").arg(songs.size())
                       : QString("Songs below %1: %2").arg(pathText(shown)).arg(songs.size()));
    model_->setSongs(folder, std::move(songs));
}

void CSongsPane::songChanged(std::size_t song) {
    model_->songChanged(song);
}

void CSongsPane::open(const QModelIndex& index) {
    if (!index.isValid() || !onOpenSong)
        return;
    // Sorting reorders only the proxy: the table's row 0 may be the model's row 5, and songs()
    // must be indexed with the 5.
    const QModelIndex source = sorted_->mapToSource(index);
    onOpenSong(model_->songs()[static_cast<std::size_t>(source.row())]);
}

}  // namespace vormel::app
