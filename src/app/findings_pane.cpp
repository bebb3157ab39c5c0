/*
 * Builds the pane that filters and lists a song's findings and shows the song's events around the
 * chosen one. User changes to the filter widgets lead to applyFilter(), which hands the model one
 * filter made from all of them; a change of the table's current row leads to showListing() and the
 * onFindingChosen callback. A model reset clears the current row without a signal, so code that
 * causes one must restore the choice or clear the listing itself. Where widgets are set from code,
 * their signals are held back so that the filter runs once at most.
 */
#include "app/findings_pane.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

#include "app/gui_text.h"
#include "app/song_result.h"
#include "core/rule_catalogue.h"

namespace vormel::app {

namespace {

using core::Severity;

constexpr int kSearchPauseMs = 200;
constexpr const char* kGapText = "   ...";
constexpr const char* kNoSongText =
    "Drop a song or a folder on the window, or open one with File, Open.";
constexpr const char* kChooseText = "Choose a finding to see the song's events around it.";

// Widths that fit each column's usual content; the message takes the rest.
constexpr int kColumnWidths[kFindingColumns - 1] = {80, 50, 36, 190, 200, 90};

// The button starts checked before anything is connected to it, matching the default filter, which
// shows all severities. Its text is left to fillChoices(), which knows the counts.
QToolButton* severityToggle(Severity severity, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setChecked(true);
    button->setIcon(severityIcon(severity));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

CListingView::CListingView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The font has to be set before the tab stops, which are measured from the width of its space:
    // 8 pixels per space gives a stop every 64.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The file's fields stand at tab stops of eight columns.
    setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 8);
}

void CListingView::clearExcerpt() {
    clear();
    setExtraSelections({});
    // shown_ mirrors the text on screen, so the two are emptied together.
    shown_.clear();
}

void CListingView::showExcerpt(const std::vector<MidiTextStore::ExcerptLine>& lines,
                               Severity severity) {
    clearExcerpt();
    QStringList texts;
    std::vector<int> eventLines, quotedLines, gapLines;
    for (const MidiTextStore::ExcerptLine& line : lines) {
        if (line.gapBefore) {
            gapLines.push_back(static_cast<int>(texts.size()));
            texts.push_back(kGapText);
            shown_.push_back("...");
        }
        const QString text = displayText(line.text);
        // The number is taken before the text is added, so it is the zero-based line the text is
        // about to get.
        if (line.atEvent)
            eventLines.push_back(static_cast<int>(texts.size()));
        if (line.quoted)
            quotedLines.push_back(static_cast<int>(texts.size()));
        texts.push_back(text);
        shown_.push_back((line.atEvent ? "> " : "  ") + text.toStdString());
    }
    setPlainText(texts.join('\n'));

    QList<QTextEdit::ExtraSelection> marks;
    // The cursor selects no characters; the full-width property is what stretches the format over
    // the whole line.
    const auto mark = [&](int blockNumber, const QTextCharFormat& format) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document()->findBlockByNumber(blockNumber));
        selection.format = format;
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.push_back(selection);
    };
    QColor ground = severityColour(severity);
    // At 60 of 255 the colour covers about a quarter, so the text stays readable over it.
    ground.setAlpha(60);
    QTextCharFormat event;
    event.setBackground(ground);
    for (const int n : eventLines)
        mark(n, event);
    // A quote stands in for a line the file leaves out: slanted.
    QTextCharFormat quoted = event;
    quoted.setFontItalic(true);
    for (const int n : quotedLines)
        mark(n, quoted);
    QTextCharFormat gap;
    gap.setForeground(Qt::gray);
    for (const int n : gapLines)
        mark(n, gap);
    setExtraSelections(marks);
    // The first event line is brought to the middle, so that the lines before and after it are
    // both in sight.
    if (!eventLines.empty()) {
        setTextCursor(QTextCursor(document()->findBlockByNumber(eventLines.front())));
        centerCursor();
    }
}

std::vector<std::string> CListingView::shownLines() const {
    return shown_;
}

CFindingsPane::CFindingsPane(QWidget* parent)
    : QWidget(parent), model_(new CFindingsModel(this)), searchPause_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* filters = new QHBoxLayout;
    layout->addLayout(filters);
    c_.errors = severityToggle(Severity::Error, this);
    c_.warnings = severityToggle(Severity::Warning, this);
    c_.infos = severityToggle(Severity::Info, this);
    filters->addWidget(c_.errors);
    filters->addWidget(c_.warnings);
    filters->addWidget(c_.infos);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Rule:", this));
    c_.rule = new QComboBox(this);
    // Widths that do not follow the song's rules keep the bar still.
    c_.rule->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c_.rule->setMinimumContentsLength(26);
    filters->addWidget(c_.rule);
    filters->addWidget(new QLabel("Channel:", this));
    c_.channel = new QComboBox(this);
    c_.channel->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c_.channel->setMinimumContentsLength(12);
    filters->addWidget(c_.channel);
    filters->addSpacing(12);
    c_.search = new QLineEdit(this);
    c_.search->setPlaceholderText("Search messages, events and rules");
    c_.search->setClearButtonEnabled(true);
    c_.search->setMinimumWidth(220);
    filters->addWidget(c_.search, 1);

    c_.table = new QTableView(this);
    // The model is set before the rest: column widths need sections to apply to, and the selection
    // model connected further down is the one made by this call.
    c_.table->setModel(model_);
    c_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    c_.table->setSelectionMode(QAbstractItemView::SingleSelection);
    c_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c_.table->setAlternatingRowColors(true);
    c_.table->setWordWrap(false);
    c_.table->setCornerButtonEnabled(false);
    // Rows of one height, never measured: a hundred thousand scroll at once.
    QHeaderView* rows = c_.table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(c_.table->fontMetrics().height() + 6);
    QHeaderView* columns = c_.table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setHighlightSections(false);
    for (int i = 0; i < kFindingColumns - 1; ++i)
        columns->resizeSection(i, kColumnWidths[i]);
    // Turning sorting on sorts at once by the column the indicator names, so the indicator is put
    // on Position first and the table opens in song order.
    columns->setSortIndicator(static_cast<int>(FindingColumn::Position), Qt::AscendingOrder);
    c_.table->setSortingEnabled(true);

    auto* below = new QWidget(this);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    c_.listingTitle = new QLabel(kNoSongText, below);
    c_.listing = new CListingView(below);
    belowLayout->addWidget(c_.listingTitle);
    belowLayout->addWidget(c_.listing);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(c_.table);
    split->addWidget(below);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    searchPause_->setSingleShot(true);
    searchPause_->setInterval(kSearchPauseMs);
    connect(searchPause_, &QTimer::timeout, this, &CFindingsPane::applyFilter);
    // Each keystroke starts the single-shot timer afresh, so a word typed with less than 200 ms
    // between letters filters the table once, after the last letter.
    connect(c_.search, &QLineEdit::textChanged, searchPause_, qOverload<>(&QTimer::start));
    for (QToolButton* toggle : {c_.errors, c_.warnings, c_.infos})
        connect(toggle, &QToolButton::toggled, this, &CFindingsPane::applyFilter);
    // Only a choice made by the user raises "activated", so fillChoices() and selectFinding() can
    // change these boxes without setting off the filter.
    for (QComboBox* choice : {c_.rule, c_.channel})
        connect(choice, &QComboBox::activated, this, &CFindingsPane::applyFilter);
    // The listing is brought up to date before the callback runs, so the receiver finds the pane
    // already showing the finding.
    connect(c_.table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showListing();
        if (const std::optional<std::size_t> f = selectedFinding(); f && onFindingChosen)
            onFindingChosen(*f);
    });
    // A sort moves the current row along with its finding, perhaps out of sight; this scrolls
    // after it.
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (c_.table->currentIndex().isValid())
            c_.table->scrollTo(c_.table->currentIndex());
    });
    // This comes last because it writes to the toggles and boxes made above. With no song yet it
    // sets the counts to 0 and leaves just the "All" entries.
    fillChoices();
}

// Puts the filter back to showing everything and then swaps the song. Null is allowed and empties
// the pane.
void CFindingsPane::showSong(std::shared_ptr<const SongResult> song) {
    song_ = std::move(song);
    for (QToolButton* toggle : {c_.errors, c_.warnings, c_.infos}) {
        // Without the blocker each toggle would run applyFilter() while the other widgets still
        // hold the old song's choices.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(true);
    }
    {
        const QSignalBlocker quiet(c_.search);
        c_.search->clear();
    }
    // A search typed just before the change must not fire into the new song.
    searchPause_->stop();
    // The model's filter is reset along with the widgets, since applyFilter() compares the two to
    // tell whether anything changed.
    model_->setFilter({});
    model_->setStore(song_ ? song_->findings : nullptr);
    fillChoices();
    // The reset has dropped the chosen row without a signal, so the old song's excerpt would stay
    // on screen if it were not cleared here.
    c_.listing->clearExcerpt();
    c_.listingTitle->setText(!song_                     ? kNoSongText
                             : song_->findings->empty() ? "The song has no findings."
                                                        : kChooseText);
    countsChanged();
}

// Counts the whole store, not just the rows shown, so the figures stay the same while filters
// change. The maps keep rules and channels in rising order, with channel 0 ahead of channel 1.
void CFindingsPane::fillChoices() {
    const FindingStore* store = model_->store();
    std::array<std::size_t, 3> bySeverity{};
    std::map<int, std::size_t> byRule;
    std::map<int, std::size_t> byChannel;
    if (store != nullptr) {
        for (std::size_t i = 0; i < store->size(); ++i) {
            const StoredFinding& f = (*store)[i];
            ++bySeverity[static_cast<std::size_t>(f.severity)];
            ++byRule[f.rule];
            ++byChannel[f.channel];
        }
    }
    // Slots 0, 1 and 2 are read as errors, warnings and infos, the order in which applyFilter()
    // fills the severities.
    c_.errors->setText(QString("Errors %1").arg(bySeverity[0]));
    c_.warnings->setText(QString("Warnings %1").arg(bySeverity[1]));
    c_.infos->setText(QString("Infos %1").arg(bySeverity[2]));

    c_.rule->clear();
    // Each entry carries its number as data, which applyFilter() reads back; -1 stands for no
    // restriction. The "All" entry must stay first: it becomes current when the box is refilled,
    // and selectFinding() goes back to it by index 0.
    c_.rule->addItem("All rules", -1);
    for (const auto& [rule, count] : byRule) {
        const core::Rule* r = core::findRule(rule);
        QString title = QString::number(rule);
        if (r != nullptr)
            title +=
                ' ' + QString::fromLatin1(r->name.data(), static_cast<qsizetype>(r->name.size()));
        c_.rule->addItem(QString("%1 (%2)").arg(title).arg(count), rule);
    }
    c_.channel->clear();
    c_.channel->addItem("All channels", -1);
    for (const auto& [channel, count] : byChannel)
        c_.channel->addItem(channel == 0 ? QString("No channel (%1)").arg(count)
                                         : QString("Channel %1 (%2)").arg(channel).arg(count),
                            channel);
}

void CFindingsPane::applyFilter() {
    // The search text is read below in any case, so a timer still running would only repeat the
    // work.
    searchPause_->stop();
    // The choice is kept as a finding number and taken before the filter is set, as the reset
    // clears the current row and the same finding may come back on another one.
    const std::optional<std::size_t> chosen = selectedFinding();
    FindingFilter filter;
    filter.severities = {c_.errors->isChecked(), c_.warnings->isChecked(), c_.infos->isChecked()};
    filter.rule = c_.rule->currentData().isValid() ? c_.rule->currentData().toInt() : -1;
    filter.channel = c_.channel->currentData().isValid() ? c_.channel->currentData().toInt() : -1;
    filter.text = c_.search->text().toStdString();
    // Typing a letter and deleting it within the pause ends here, with the selection untouched.
    if (filter == model_->filter())
        return;
    model_->setFilter(filter);
    // The finding chosen stays chosen while it is shown.
    if (chosen) {
        // Setting the row again raises currentRowChanged, so the listing is rebuilt and
        // onFindingChosen is called once more for the same finding.
        if (const std::optional<int> row = model_->rowOf(*chosen)) {
            c_.table->setCurrentIndex(model_->index(*row, 0));
            c_.table->scrollTo(model_->index(*row, 0));
        }
    }
    // The chosen finding is now hidden, or none was chosen. No signal reported the loss, so the
    // excerpt is cleared by hand.
    if (!selectedFinding()) {
        c_.listing->clearExcerpt();
        c_.listingTitle->clear();
    }
    countsChanged();
}

void CFindingsPane::selectFinding(std::size_t finding) {
    // A number from outside is checked against the store, as it may belong to a song no longer
    // shown.
    if (model_->store() == nullptr || finding >= model_->store()->size())
        return;
    if (!model_->rowOf(finding)) {
        // Hidden by the filters: they give way to the choice.
        for (QToolButton* toggle : {c_.errors, c_.warnings, c_.infos}) {
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(true);
        }
        // These two need no blocker, since setting an index from code does not raise "activated".
        c_.rule->setCurrentIndex(0);
        c_.channel->setCurrentIndex(0);
        {
            const QSignalBlocker quiet(c_.search);
            c_.search->clear();
        }
        // One call takes in all the widgets just reset. The filter then lets everything through,
        // so the finding has a row below. If another finding was chosen, it is picked again for a
        // moment before the choice moves on.
        applyFilter();
    }
    if (const std::optional<int> row = model_->rowOf(finding)) {
        const QModelIndex index = model_->index(*row, 0);
        c_.table->setCurrentIndex(index);
        c_.table->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
}

std::optional<std::size_t> CFindingsPane::selectedFinding() const {
    const QModelIndex current = c_.table->currentIndex();
    // findingAt() reads shown_ without a check, so the row is held against the model's present
    // size first.
    if (!current.isValid() || current.row() >= model_->rowCount())
        return std::nullopt;
    return model_->findingAt(current.row());
}

void CFindingsPane::stepFinding(int step) {
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = c_.table->currentIndex();
    // The step stops at the ends and does not wrap: with five rows, a step of 1 from row 4 stays
    // on row 4. Without a current row, a step forward starts at the first row and a step back at
    // the last.
    const int row = current.isValid() ? std::clamp(current.row() + step, 0, rows - 1)
                                      : (step > 0 ? 0 : rows - 1);
    const QModelIndex index = model_->index(row, 0);
    // Moving the current row is enough to update the listing, through the connection made in the
    // constructor.
    c_.table->setCurrentIndex(index);
    c_.table->scrollTo(index);
}

void CFindingsPane::showListing() {
    const std::optional<std::size_t> chosen = selectedFinding();
    if (!chosen || !song_) {
        c_.listing->clearExcerpt();
        return;
    }
    const FindingStore& findings = *song_->findings;
    const StoredFinding& f = findings[*chosen];
    // The severity is passed along because it decides the colour behind the event's lines.
    c_.listing->showExcerpt(
        song_->listing.excerpt(findings, *chosen, kExcerptBefore, kExcerptAfter), f.severity);
    const QString position =
        QString::fromLatin1(findings.position(*chosen).data(),
                            static_cast<qsizetype>(findings.position(*chosen).size()));
    // A structural finding belongs to the header and not to an event, so its title names no
    // position or track.
    c_.listingTitle->setText(f.structural()
                                 ? "The song's first events (the finding is of the file's header)"
                                 : QString("Events around %1 in track %2, as the MIDI text file "
                                           "lists them")
                                       .arg(position)
                                       .arg(f.track));
}

// Runs after a new song and after a changed filter, the two things that alter these numbers; a
// sort changes neither. The callback may be unset.
void CFindingsPane::countsChanged() {
    if (onCountsChanged)
        onCountsChanged(model_->shownCount(), model_->totalCount());
}

}  // namespace vormel::app
