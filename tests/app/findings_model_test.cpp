/*
 * Checks the store that holds a run's findings and the table model that shows, sorts and filters
 * them. Most tests start from the same five findings, built as plain records, turned into core
 * findings and handed to a shared store, which a fresh model then takes. Expected results are
 * written as lists of position texts: each of the five has a position of its own, so one list
 * proves both which rows are shown and their order. The last test sends 100000 findings down the
 * same path into a real table view and times it.
 */
#include "app/findings_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "app/finding_store.h"

namespace vormel {
namespace {

using app::CFindingsModel;
using app::FindingColumn;
using app::FindingFilter;
using app::FindingStore;
using core::Severity;
using Texts = std::vector<std::string>;

// One finding as a test writes it: where, what, and the texts the run quotes.
struct Made {
    std::uint32_t tick;
    int track, channel, rule;
    Severity severity;
    // Position and event keep the padding and tabs of the run's own lines, and message keeps its
    // severity tag; the store is expected to take the padding off the position and the tag off the
    // message.
    std::string position, event, message;
};

// The offset is made from the tick, so findings at different ticks also differ in offset.
core::Finding record(const Made& m) {
    core::Finding f;
    f.rule = m.rule;
    f.severity = m.severity;
    f.track = m.track;
    f.channel = m.channel;
    f.tick = m.tick;
    f.paddedPosition = m.position;
    f.offset = 100 + m.tick;
    f.eventText = m.event;
    f.taggedMessage = m.message;
    return f;
}

// Five findings of the demo's kind, in song order.
std::shared_ptr<FindingStore> fiveFindings() {
    // Ticks and position texts are written separately and must be kept in step by hand, at 480
    // ticks a beat and four beats a bar: 9600 is 20 beats, so bar 6, beat 1. The rules are
    // deliberately not in song order, and channels 2 and 10 are both present, so number order and
    // text order give different results.
    const Made made[] = {
        {0, 0, 0, 0, Severity::Error, " 1:1:0     ", " 1:1:0     ", "<ERROR>  bad header"},
        {9600, 1, 1, 31, Severity::Warning, " 6:1:0     ", " 6:1:0     \tCtrl\t1Ch\t#10\t70",
         "<WARNING>  ControlChange/NoteOn are too close."},
        {10080, 2, 10, 21, Severity::Warning, " 6:2:0     ", " 6:2:0     \tOn\t10Ch\t42\t8",
         "<WARNING>  low velocity(8)"},
        {10560, 1, 1, 4, Severity::Warning, " 6:3:0     ", " 6:3:0     \tOn\t1Ch\t72\t70",
         "<WARNING>  multiple note found."},
        {11040, 3, 2, 80, Severity::Info, " 6:4:0     ", " 6:4:0     \tOff\t2Ch\t43\t0",
         "<INFO>  NoteOff Velocity must be 64"},
    };
    auto store = std::make_shared<FindingStore>();
    for (const Made& m : made) {
        // The finding of rule 0 alone gets a field name, which the Event column and the text
        // filter are later expected to use.
        core::Finding f = record(m);
        if (m.rule == 0)
            f.field = "tracks";
        // The record's texts may go once it is handed over.
        std::string scratch(f.eventText);
        // The event text now lives in scratch, which is overwritten with '#' right after add. The
        // store must therefore hold its own copy, or the event text checks would read '#' signs.
        f.eventText = scratch;
        store->add(f);
        scratch.assign(scratch.size(), '#');
    }
    return store;
}

// Reads one column's display text from top to bottom in the model's present row order, so the
// result reflects both the sort and the filter.
Texts column(const CFindingsModel& model, FindingColumn c) {
    Texts out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.push_back(model.index(row, static_cast<int>(c)).data().toString().toStdString());
    return out;
}

TEST(FindingStore, KeepsEachFindingsTextsAndCountsBySeverity) {
    const auto store = fiveFindings();
    ASSERT_EQ(store->size(), 5u);
    EXPECT_EQ(store->position(1), "6:1:0");
    EXPECT_EQ(store->eventText(1), " 6:1:0     \tCtrl\t1Ch\t#10\t70");
    EXPECT_EQ(store->message(1), "ControlChange/NoteOn are too close.");
    EXPECT_EQ(store->field(0), "tracks");
    EXPECT_TRUE((*store)[0].structural());
    EXPECT_FALSE((*store)[1].structural());
    EXPECT_EQ(store->count(Severity::Error), 1u);
    EXPECT_EQ(store->count(Severity::Warning), 3u);
    EXPECT_EQ(store->count(Severity::Info), 1u);
    EXPECT_EQ(app::eventFields(" 1:1:0     \tCopyright        \t(C) Vormel  Co."),
              "Copyright (C) Vormel  Co.");
    EXPECT_EQ(app::eventFields(" 1:1:0     "), "");
}

TEST(FindingsModel, ShowsEveryColumnOfAFinding) {
    CFindingsModel model;
    model.setStore(fiveFindings());
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 7);
    Texts headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headers, (Texts{"Position", "Track", "Ch", "Event", "Rule", "Severity", "Message"}));
    Texts row;
    // Row 2 is the finding of rule 21, as no sort or filter has been set and rows are in the order
    // they were added. Its Rule cell joins the number and the rule's name.
    for (int c = 0; c < model.columnCount(); ++c)
        row.push_back(model.index(2, c).data().toString().toStdString());
    EXPECT_EQ(row, (Texts{"6:2:0", "2", "10", "On 10Ch 42 8", "21 low-velocity", "Warning",
                          "low velocity(8)"}));
    // The header's finding has no channel and names its field.
    EXPECT_EQ(model.index(0, 2).data().toString().toStdString(), "");
    EXPECT_EQ(model.index(0, 3).data().toString().toStdString(), "header field tracks");
    // Severity in colour and with its mark.
    const QModelIndex severity = model.index(0, static_cast<int>(FindingColumn::Severity));
    EXPECT_EQ(severity.data(Qt::ForegroundRole).value<QColor>(),
              app::severityColour(Severity::Error));
    EXPECT_FALSE(severity.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_NE(app::severityColour(Severity::Error), app::severityColour(Severity::Warning));
    EXPECT_NE(app::severityColour(Severity::Warning), app::severityColour(Severity::Info));
}

TEST(FindingsModel, SortsByEveryColumnTiesInSongOrder) {
    // Equal keys keep song order going up and are reversed going down: the three warnings run
    // 6:1:0, 6:2:0, 6:3:0 and then 6:3:0, 6:2:0, 6:1:0.
    struct Case {
        FindingColumn column;
        Qt::SortOrder order;
        Texts positions;
    };
    // Track, channel and rule compare as numbers, so channel 2 comes before 10 and rule 4 before
    // 21. Events compare as text, so "On 10Ch" comes before "On 1Ch"; the header's finding leads
    // there although its cell reads "header field tracks", which would fall after "Ctrl". Messages
    // put capitals first, so "NoteOff" precedes "bad header".
    const Case cases[] = {
        {FindingColumn::Position,
         Qt::AscendingOrder,
         {"1:1:0", "6:1:0", "6:2:0", "6:3:0", "6:4:0"}},
        {FindingColumn::Position,
         Qt::DescendingOrder,
         {"6:4:0", "6:3:0", "6:2:0", "6:1:0", "1:1:0"}},
        {FindingColumn::Track, Qt::AscendingOrder, {"1:1:0", "6:1:0", "6:3:0", "6:2:0", "6:4:0"}},
        {FindingColumn::Channel, Qt::AscendingOrder, {"1:1:0", "6:1:0", "6:3:0", "6:4:0", "6:2:0"}},
        {FindingColumn::Event, Qt::AscendingOrder, {"1:1:0", "6:1:0", "6:4:0", "6:2:0", "6:3:0"}},
        {FindingColumn::Rule, Qt::AscendingOrder, {"1:1:0", "6:3:0", "6:2:0", "6:1:0", "6:4:0"}},
        {FindingColumn::Rule, Qt::DescendingOrder, {"6:4:0", "6:1:0", "6:2:0", "6:3:0", "1:1:0"}},
        {FindingColumn::Severity,
         Qt::AscendingOrder,
         {"1:1:0", "6:1:0", "6:2:0", "6:3:0", "6:4:0"}},
        {FindingColumn::Severity,
         Qt::DescendingOrder,
         {"6:4:0", "6:3:0", "6:2:0", "6:1:0", "1:1:0"}},
        {FindingColumn::Message, Qt::AscendingOrder, {"6:1:0", "6:4:0", "1:1:0", "6:2:0", "6:3:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.column)) +
                     (c.order == Qt::AscendingOrder ? " up" : " down"));
        CFindingsModel model;
        model.setStore(fiveFindings());
        model.sort(static_cast<int>(c.column), c.order);
        EXPECT_EQ(column(model, FindingColumn::Position), c.positions);
        // The two lookups must stay inverses of each other after any sort, as a selection is
        // carried from row to finding and back.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.rowOf(model.findingAt(row)), row);
    }
}

TEST(FindingsModel, FiltersBySeverityRuleChannelAndText) {
    struct Case {
        const char* name;
        FindingFilter filter;
        Texts positions;
    };
    // The flags stand in the order error, warning, info.
    const auto severities = [](bool e, bool w, bool i) {
        FindingFilter f;
        f.severities = {e, w, i};
        return f;
    };
    // Rule 0 and channel 0 are real values to filter by, not a way to say "any": rule(0) must
    // leave just 1:1:0, while a default filter leaves all five.
    const auto rule = [](int r) {
        FindingFilter f;
        f.rule = r;
        return f;
    };
    const auto channel = [](int ch) {
        FindingFilter f;
        f.channel = ch;
        return f;
    };
    const auto text = [](const char* t) {
        FindingFilter f;
        f.text = t;
        return f;
    };
    // The parts of a filter must all hold at once. Channel 1 has two findings and both are
    // warnings, so both remain.
    FindingFilter warningsOfChannelOne = severities(false, true, false);
    warningsOfChannelOne.channel = 1;
    const Case cases[] = {
        {"all", {}, {"1:1:0", "6:1:0", "6:2:0", "6:3:0", "6:4:0"}},
        {"warnings", severities(false, true, false), {"6:1:0", "6:2:0", "6:3:0"}},
        {"errors and infos", severities(true, false, true), {"1:1:0", "6:4:0"}},
        {"none", severities(false, false, false), {}},
        {"rule 21", rule(21), {"6:2:0"}},
        {"rule 0, the file's structure", rule(0), {"1:1:0"}},
        {"channel 1", channel(1), {"6:1:0", "6:3:0"}},
        {"no channel", channel(0), {"1:1:0"}},
        {"message, any case", text("VELOCITY"), {"6:2:0", "6:4:0"}},
        {"event text", text("10ch"), {"6:2:0"}},
        {"rule name", text("control-near"), {"6:1:0"}},
        {"header field", text("tracks"), {"1:1:0"}},
        {"nothing matches", text("sysex"), {}},
        {"together", warningsOfChannelOne, {"6:1:0", "6:3:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFindingsModel model;
        model.setStore(fiveFindings());
        model.setFilter(c.filter);
        EXPECT_EQ(column(model, FindingColumn::Position), c.positions);
        EXPECT_EQ(model.shownCount(), c.positions.size());
        EXPECT_EQ(model.totalCount(), 5u);
        // Each finding shown has its row; the others none.
        std::size_t withRow = 0;
        for (std::size_t f = 0; f < 5; ++f)
            withRow += model.rowOf(f).has_value() ? 1 : 0;
        EXPECT_EQ(withRow, c.positions.size());
    }
}

TEST(FindingsModel, ASortKeepsTheChosenFindingChosen) {
    CFindingsModel model;
    model.setStore(fiveFindings());
    QTableView view;
    view.setModel(&model);
    // The view remembers an index, not a finding, so the model has to move that index along when a
    // sort rearranges its rows.
    view.setCurrentIndex(model.index(2, 0));  // 6:2:0, low velocity
    model.sort(static_cast<int>(FindingColumn::Rule), Qt::DescendingOrder);
    ASSERT_TRUE(view.currentIndex().isValid());
    // Going down, the rules run 80, 31, 21, 4, 0, which puts rule 21 at row 2.
    EXPECT_EQ(view.currentIndex().row(), 2);
    EXPECT_EQ(model.findingAt(view.currentIndex().row()), 2u);
    model.sort(static_cast<int>(FindingColumn::Rule), Qt::AscendingOrder);
    EXPECT_EQ(model.findingAt(view.currentIndex().row()), 2u);
}

TEST(FindingsModel, AHundredThousandFindingsSortFilterAndScrollAtOnce) {
    auto store = std::make_shared<FindingStore>();
    const Severity severities[] = {Severity::Error, Severity::Warning, Severity::Info};
    constexpr int kFindings = 100000;
    // For i = 5 this gives position 2:2:0, tick 600, track 0, channel 6, rule 25 and severity
    // Info. The message tag reads WARNING throughout, so the severity filter below has to go by
    // the finding's field and not by its text.
    for (int i = 0; i < kFindings; ++i) {
        const std::string position =
            " " + std::to_string(i / 4 + 1) + ":" + std::to_string(i % 4 + 1) + ":0";
        const std::string event = position + "\tOn\t" + std::to_string(i % 16 + 1) + "Ch\t60\t8";
        store->add(record({static_cast<std::uint32_t>(i) * 120, i % 5, i % 16 + 1, 20 + i % 7,
                           severities[i % 3], position, event,
                           "<WARNING>  finding number " + std::to_string(i)}));
    }
    // Started once the store is full, so the time covers the model and the view but not the making
    // of the findings.
    QElapsedTimer clock;
    clock.start();
    CFindingsModel model;
    model.setStore(store);
    QTableView view;
    // Fixed rows spare the header from measuring the contents of 100000 rows.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    // Messages sort as text, and 99999 is the largest number by that order too.
    model.sort(static_cast<int>(FindingColumn::Message), Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, static_cast<int>(FindingColumn::Message)).data().toString(),
              "finding number 99999");
    FindingFilter filter;
    // Capitals check again that case is ignored. Severity follows i % 3, so among the eleven
    // matches 42421, 42424 and 42427 are warnings, and eight remain.
    filter.text = "NUMBER 4242";
    filter.severities = {true, false, true};
    model.setFilter(filter);
    // 4242 and 42420..42429, but for the three warnings among them.
    EXPECT_EQ(model.shownCount(), 8u);
    model.setFilter({});
    EXPECT_EQ(model.rowCount(), kFindings);
    view.scrollToBottom();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    // Lets the pending layout and paint events run before the clock is read, so that their cost
    // counts too.
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    // The time goes into the test report in every build; the limit on it applies where NDEBUG is
    // defined.
    RecordProperty("milliseconds", static_cast<int>(ms));
#ifdef NDEBUG
    // Optimised, all of it takes a small fraction of a second.
    EXPECT_LT(ms, 2000);
#endif
}

}  // namespace
}  // namespace vormel
