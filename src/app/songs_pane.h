// The songs tab: one row per song of the last folder run, with how its check
// ended, its findings by severity and its maximum polyphony. A double click
// (or Return) opens the song's findings.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSortFilterProxyModel;
class QTableView;

namespace vormel::app {

struct SongResult;

enum class SongColumn { Song, State, Errors, Warnings, Infos, Polyphony };
inline constexpr int kSongColumns = 6;

class CSongsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The folder names the songs relative to it.
    void setSongs(std::string folder, std::vector<std::shared_ptr<SongResult>> songs);
    // A song's row changed (its run ended).
    void songChanged(std::size_t song);
    const std::vector<std::shared_ptr<SongResult>>& songs() const { return songs_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::string folder_;
    std::vector<std::shared_ptr<SongResult>> songs_;
};

class CSongsPane : public QWidget {
public:
    explicit CSongsPane(QWidget* parent = nullptr);

    void setSongs(const std::string& folder, std::vector<std::shared_ptr<SongResult>> songs);
    void songChanged(std::size_t song);
    CSongsModel& model() { return *model_; }

    // Called with the song a double click or Return opens.
    std::function<void(std::shared_ptr<SongResult>)> onOpenSong;

    QTableView* table;
    QLabel* title;

private:
    void open(const QModelIndex& index);

    CSongsModel* model_;
    QSortFilterProxyModel* sorted_;
};

}  // namespace vormel::app
