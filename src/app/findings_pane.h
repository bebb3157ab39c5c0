// The findings tab: the filter bar, the findings table and, below it, the
// song's events around the finding chosen, its own lines highlighted.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/findings_model.h"
#include "app/midi_text_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace vormel::app {

struct SongResult;

// The MIDI text lines around a finding, read-only, in the report's fixed font.
class CListingView : public QPlainTextEdit {
public:
    explicit CListingView(QWidget* parent = nullptr);

    void showExcerpt(const std::vector<MidiTextStore::ExcerptLine>& lines, core::Severity severity);
    // The lines shown, the event's marked "> " and a gap as "...", for tests.
    std::vector<std::string> shownLines() const;
    void clearExcerpt();

private:
    std::vector<std::string> shown_;
};

class CFindingsPane : public QWidget {
public:
    explicit CFindingsPane(QWidget* parent = nullptr);

    // The song whose findings the table shows; null empties it.
    void showSong(std::shared_ptr<const SongResult> song);

    // Chooses a finding: its row (the filters cleared when they hide it)
    // and its lines in the listing.
    void selectFinding(std::size_t finding);
    std::optional<std::size_t> selectedFinding() const;
    // F8 and Shift+F8: the next or previous row, the first or last when none is chosen.
    void stepFinding(int step);

    // The text search waits for a pause in typing; this applies it now.
    void applyFilter();

    // Called with the new counts whenever the rows shown change.
    std::function<void(std::size_t shown, std::size_t total)> onCountsChanged;
    // Called with the finding chosen, whichever way.
    std::function<void(std::size_t finding)> onFindingChosen;

    CFindingsModel& model() { return *model_; }

    struct Controls {
        QToolButton* errors;
        QToolButton* warnings;
        QToolButton* infos;
        QComboBox* rule;
        QComboBox* channel;
        QLineEdit* search;
        QTableView* table;
        QLabel* listingTitle;
        CListingView* listing;
    };
    const Controls& controls() const { return c_; }

    // Lines of the listing before and after the event.
    static constexpr std::size_t kExcerptBefore = 12;
    static constexpr std::size_t kExcerptAfter = 12;

private:
    void fillChoices();
    void showListing();
    void countsChanged();

    std::shared_ptr<const SongResult> song_;
    CFindingsModel* model_;
    Controls c_{};
    QTimer* searchPause_;
};

}  // namespace vormel::app
