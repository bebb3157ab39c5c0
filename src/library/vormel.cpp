// The public interface over the run driver and the adjust run: a check run
// per call, its findings taken as records, its file's facts from the same
// mapping the command line uses.
#include "vormel/vormel.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "adjust/adjust_run.h"
#include "adjust/repair_report.h"
#include "core/check_run.h"
#include "core/messages.h"
#include "core/reporting.h"
#include "core/rule_catalogue.h"
#include "core/run_observer.h"
#include "run/file_facts.h"
#include "run/run_driver.h"
#include "run/song_list.h"
#include "run/song_text.h"
#include "run/voice_loading.h"
#include "settings/check_settings.h"
#include "settings/preference_file.h"
#include "settings/settings_fields.h"
#include "voices/voice_info.h"

#ifndef VORMEL_VERSION
// Lets a build that sets no version compile. A build that sets one must give a string literal,
// since version() returns a view of it without a copy.
#define VORMEL_VERSION "0"
#endif

namespace vormel {

// Owned by one Settings through a pointer. After a move the source holds no record, so it may only
// be destroyed or assigned to.
struct Settings::Record {
    settings::PreferenceRecord record;
};

struct VoiceList::Tables {
    voices::VoiceTables tables;
};

// What a check needs of the opaque records.
struct SettingsAccess {
    // The references point into the object's own record, so they end with it and also when another
    // Settings is assigned to it.
    static const settings::PreferenceRecord& record(const Settings& s) { return s.record_->record; }
    static settings::PreferenceRecord& record(Settings& s) { return s.record_->record; }
    static const voices::VoiceTables& tables(const VoiceList& v) { return v.tables_->tables; }
};

std::string_view version() {
    return VORMEL_VERSION;
}

Settings::Settings() : record_(std::make_unique<Record>()) {
    // No settings directory: its folder only names outputs, which checks do not write.
    record_->record = settings::defaultPreferenceRecord("");
}

Settings Settings::fromRecord(std::span<const std::uint8_t> record) {
    if (record.size() != settings::kPreferenceRecordSize)
        throw SettingsError("a preference record is " +
                            std::to_string(settings::kPreferenceRecordSize) + " bytes, not " +
                            std::to_string(record.size()));
    // memcpy takes its count from this array, not from the caller's span, so the size test has to
    // come first.
    settings::RecordBytes bytes;
    std::memcpy(bytes.data(), record.data(), bytes.size());
    Settings s;
    settings::decodeRecord(bytes, s.record_->record);
    return s;
}

Settings Settings::fromPreferenceFile(const std::string& path) {
    Settings s;
    // The file is read into a local object, so a failed read throws it away and no half-filled
    // settings reach the caller.
    if (!settings::readPreferenceFile(s.record_->record, path))
        throw SettingsError(path + ": cannot read the preference file");
    return s;
}

Settings::Settings(const Settings& other) : record_(std::make_unique<Record>(*other.record_)) {}

Settings& Settings::operator=(const Settings& other) {
    // The new record is built before the old one is released, so a failed allocation leaves this
    // object as it was. The self test merely spares a needless copy.
    if (this != &other)
        record_ = std::make_unique<Record>(*other.record_);
    return *this;
}

// Defaulted here and not at their declaration, because deleting the held Record needs its full
// type, which is defined above.
Settings::Settings(Settings&& other) noexcept = default;
Settings& Settings::operator=(Settings&& other) noexcept = default;
Settings::~Settings() = default;

Settings& Settings::set(std::string_view assignment) {
    // A returned text is the problem and becomes the exception's message; no value means the
    // assignment was taken. Returning the object lets calls be chained.
    if (const auto problem = settings::setPreferenceField(record_->record, assignment))
        throw SettingsError(*problem);
    return *this;
}

Settings& Settings::choosePasses(std::string_view list) {
    // The passes named before an unknown one would be chosen: work on a copy.
    settings::PreferenceRecord record = record_->record;
    if (const auto problem = adjust::choosePasses(record, list))
        throw SettingsError(*problem);
    record_->record = record;
    return *this;
}

std::vector<std::uint8_t> Settings::record() const {
    // The inverse of fromRecord: the bytes returned here can be handed back to it.
    const settings::RecordBytes bytes = settings::encodeRecord(record_->record);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> Settings::fieldNames() {
    const auto names = settings::preferenceFieldNames();
    return {names.begin(), names.end()};
}

VoiceList::VoiceList(const std::string& path) {
    auto tables = std::make_shared<Tables>();
    // The tables are filled through a local pointer and reach tables_ only after a full load; on
    // any other answer the constructor throws and no VoiceList comes to exist.
    if (voices::loadVoiceInfo(tables->tables, path) != voices::VoiceLoad::Loaded) {
        // The message the command line shows for it.
        core::MemoryObserver box;
        run::showCannotOpenVoices(box, path);
        // The first box holds the message. The fallback text keeps the exception from being empty,
        // and front() from being called on an empty list, should no box have been shown.
        throw VoiceListError(box.boxes.empty() ? path + ": cannot open the voice list"
                                               : box.boxes.front());
    }
    tables_ = std::move(tables);
}

std::string_view severityName(Severity severity) {
    // The plain casts in this and the next two functions work only while the public and internal
    // enumerations share their values; the static_asserts below hold them to it.
    return core::severityName(static_cast<core::Severity>(severity));
}

std::string_view statusName(FileStatus status) {
    return run::statusName(static_cast<run::FileStatus>(status));
}

std::string_view actionName(RepairAction action) {
    return adjust::actionName(static_cast<adjust::ChangeAction>(action));
}

std::string_view repairStatusName(RepairStatus status) {
    switch (status) {
        case RepairStatus::NotRun:
            return "not-run";
        case RepairStatus::Unchanged:
            return "unchanged";
        case RepairStatus::Repaired:
            return "repaired";
        // Leaves the switch for the last return, so that a value outside the enumeration gets a
        // name too and every path returns.
        case RepairStatus::Failed:
            break;
    }
    return "failed";
}

// The public enumerations follow the internal ones value for value.
static_assert(static_cast<int>(FileStatus::Refused) == static_cast<int>(run::FileStatus::Refused));
// An enumerator put in front of a compared one on one side only shifts its value and stops the
// build. Those not compared must be kept in the same order by hand.
static_assert(static_cast<int>(FileStatus::DataError) ==
              static_cast<int>(run::FileStatus::DataError));
static_assert(static_cast<int>(RepairAction::Rewritten) ==
              static_cast<int>(adjust::ChangeAction::Rewritten));
static_assert(static_cast<int>(RepairAction::Moved) ==
              static_cast<int>(adjust::ChangeAction::Moved));
static_assert(static_cast<int>(Severity::Info) == static_cast<int>(core::Severity::Info));
static_assert(static_cast<int>(Severity::Warning) == static_cast<int>(core::Severity::Warning));
static_assert(static_cast<int>(FailOn::Never) == static_cast<int>(run::FailOn::Never));
static_assert(static_cast<int>(FailOn::Warning) == static_cast<int>(run::FailOn::Warning));

namespace {

// The run's observer: no display and no boxes to show, every finding kept as
// a record. The display's lines are counted as the command line counts them.
class FindingCollector : public core::RunObserver {
public:
    // The decoder is kept by reference and must outlive the collector; checkSong therefore
    // declares it first.
    FindingCollector(std::string file, run::SongTextDecoder& decoder)
        : file_(std::move(file)), decoder_(decoder) {
        setTakesFindings(true);
    }

    void appendDisplayLine(std::string_view) override { ++lines_; }
    int displayLineCount() const override { return lines_; }
    void clearDisplay() override { lines_ = 0; }
    void messageBox(std::string_view, std::string_view, core::MessageIcon) override {}

    void finding(const core::Finding& f) override {
        // The record is added first and filled in place. Its texts are copied into strings of its
        // own, since the finding passed in hands out views.
        Finding& out = findings.emplace_back();
        out.file = file_;
        out.rule = f.rule;
        out.severity = static_cast<Severity>(f.severity);
        out.countsAsError = f.countsAsError;
        out.track = f.track;
        // Channel 0 marks a finding that belongs to no channel; the public record's channel is
        // then left untouched.
        if (f.channel != 0)
            out.channel = f.channel;
        out.tick = f.tick;
        out.position = std::string(f.position());
        out.offset = f.offset;
        // Event fields and the message go through the decoder to become UTF-8, while position and
        // field name are copied as they stand.
        for (const std::string_view field : f.eventFields())
            out.event.push_back(decoder_.toUtf8(field));
        out.message = decoder_.toUtf8(f.message());
        if (!f.field.empty())
            out.field = std::string(f.field);
    }

    // Moved into the Result by checkSong, which must wait until the header finding has been added
    // as well.
    std::vector<Finding> findings;

private:
    std::string file_;
    run::SongTextDecoder& decoder_;
    int lines_ = 0;
};

// The run settings of a library check: those of the record, with no output
// file and no folder to make.
settings::RunSettings runSettingsOf(const settings::PreferenceRecord& record) {
    settings::RunSettings run = settings::buildRunSettings(record);
    // These lines have to follow buildRunSettings: they override whatever outputs the record asks
    // for.
    run.outputMidiText = 0;
    run.outputErrorFile = 0;
    run.outputInfoFile = 0;
    run.outputFolder.clear();
    run.makeOutputFolder = false;
    return run;
}

Repair repairOf(const adjust::AdjustOutcome& adjusted, std::vector<std::uint8_t>& copy) {
    Repair repair;
    switch (adjusted.status) {
        case adjust::AdjustStatus::InMemory:
            repair.status = RepairStatus::Repaired;
            // The bytes are moved, not copied, so the caller's vector is given up here. In the
            // other cases it is left alone and repair.copy stays empty.
            repair.copy = std::move(copy);
            break;
        case adjust::AdjustStatus::Failed:
            repair.status = RepairStatus::Failed;
            repair.failure = adjusted.failure;
            break;
        // Every status but InMemory and Failed ends here, so a status added to AdjustStatus later
        // reads as Unchanged until it gets a case.
        default:
            repair.status = RepairStatus::Unchanged;
            break;
    }
    repair.copyName = adjusted.outputPath;
    for (const adjust::PassRun& pass : adjusted.report.passes) {
        RepairPass& out = repair.passes.emplace_back();
        out.name = std::string(pass.name);
        // Counts by pass name over the whole change list: with changes of passes A, A and B, A
        // gets 2 and B gets 1. A pass that changed nothing is still listed, with 0.
        for (const adjust::EventChange& c : adjusted.report.changes)
            out.changes += c.pass == pass.name ? 1 : 0;
    }
    for (const adjust::EventChange& c : adjusted.report.changes) {
        RepairChange& out = repair.changes.emplace_back();
        out.pass = std::string(c.pass);
        out.action = static_cast<RepairAction>(c.action);
        out.track = c.track;
        out.tick = c.tick;
        out.position = c.position;
        // Only a moved event has a second tick; for other actions newTick is not set.
        if (c.action == adjust::ChangeAction::Moved)
            out.newTick = c.newTick;
        out.before = c.before;
        out.after = c.after;
    }
    return repair;
}

// The song to check: its path, or its file's bytes and the name they go by.
struct SongSource {
    // A reference, so a SongSource must not outlive the string it was made from. Both callers
    // build it within the call to checkSong.
    const std::string& path;
    std::optional<std::span<const std::uint8_t>> bytes;
};

// Takes one song from settings to Result: the run driver opens and checks it, the collector
// gathers findings, and the facts are drawn up last. The order counts, as each stage reads what
// the one before left behind.
Result checkSong(const SongSource& song, const CheckOptions& options) {
    const Settings defaults;
    const Settings& chosen = options.settings != nullptr ? *options.settings : defaults;
    const settings::RunSettings settings = runSettingsOf(SettingsAccess::record(chosen));
    // Refused before the song is opened, so a repair request that names no pass fails with an
    // exception and not as an unchanged song.
    if (options.repair && !adjust::anyPassChosen(settings))
        throw SettingsError("a repair needs a repair pass (Settings::choosePasses)");
    const voices::VoiceTables* voices =
        options.voices != nullptr ? &SettingsAccess::tables(*options.voices) : nullptr;

    run::SongTextDecoder decoder;
    const std::string file = decoder.toUtf8(song.path);
    FindingCollector collector(file, decoder);
    auto checkRun = core::makeCheckRun(settings, collector, voices);

    // Stays empty if the driver never calls the repair entry; that is how a repair asked for but
    // not run is told apart below.
    std::optional<adjust::AdjustOutcome> adjusted;
    std::vector<std::uint8_t> copy;
    run::AdjustEntry repairSong;
    if (options.repair) {
        // Captures the locals by reference, which holds because the driver is called within this
        // function. The copy is written to memory, and song.bytes, when present, spares the repair
        // from reading the song by its path.
        repairSong = [&](core::CheckRun& run) {
            adjusted = adjust::runAdjust(run.files.inputPath, run.settings, run.observer,
                                         {.songBytes = song.bytes, .copyBytes = &copy});
        };
    }
    // With bytes at hand the path serves as the song's name. Without a repair the entry passed on
    // is empty.
    const run::RunOutcome outcome =
        song.bytes ? run::openSongBytes(*checkRun, song.path, *song.bytes, repairSong)
                   : run::openSong(*checkRun, song.path, repairSong);
    // A header that cannot be read is a finding of its own, of the file's structure.
    if (const auto fault = run::headerFault(outcome.song))
        core::reportStructure(*checkRun, fault->message, fault->field, fault->offset, fault->length,
                              true);

    run::FileFacts facts;
    run::RepairFailure failure;
    // adjusted is tested first, since it holds no outcome when no repair ran.
    const bool failed = adjusted && adjusted->status == adjust::AdjustStatus::Failed;
    // The flag tells a repair that stopped at track bytes it could not read from one that failed
    // for another reason.
    if (failed)
        failure = {adjusted->failure, adjusted->readFailure.fault != core::WalkFault::None};
    // Comes after the header finding, so that the run described already includes it. The null
    // pointer says that no repair failed.
    run::describeRun(facts, outcome, *checkRun, failed ? &failure : nullptr);

    Result result;
    FileFacts& out = result.file;
    out.file = file;
    out.status = static_cast<FileStatus>(facts.status);
    out.reason = decoder.toUtf8(facts.reason);
    out.smfFormat = facts.smfFormat;
    out.errors = facts.errors;
    out.warnings = facts.warnings;
    out.infos = facts.infos;
    out.leftOut = facts.leftOut;
    out.inBaseline = facts.inBaseline;
    out.maxPolyphony = facts.maxPolyphony;
    // The position is passed on only beside a polyphony value and when it has text.
    if (facts.maxPolyphony && !facts.maxPolyphonyPosition.empty())
        out.maxPolyphonyPosition = facts.maxPolyphonyPosition;
    out.exit = run::exitOf(facts, static_cast<run::FailOn>(options.failOn));
    result.findings = std::move(collector.findings);
    // Three outcomes: without a request the repair is not set, with one that never ran it is a
    // default Repair, otherwise it is built from the outcome.
    if (options.repair)
        result.repair = adjusted ? repairOf(*adjusted, copy) : Repair{};
    // Decoded here because repairOf has no decoder and passes the output path on as it is.
    if (result.repair)
        result.repair->copyName = decoder.toUtf8(result.repair->copyName);
    return result;
}

}  // namespace

Result checkFile(const std::string& path, const CheckOptions& options) {
    return checkSong({path, std::nullopt}, options);
}

Result checkBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                  const CheckOptions& options) {
    // The span is handed on without a copy, so the caller's bytes must stay valid until the call
    // returns.
    return checkSong({name, bytes}, options);
}

std::vector<Rule> rules() {
    std::vector<Rule> out;
    // An empty text in the catalogue means there is none, and becomes an unset optional rather
    // than an empty string.
    const auto optionalText = [](std::string_view text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    for (const core::Rule& rule : core::ruleCatalogue()) {
        Rule& r = out.emplace_back();
        r.number = rule.number;
        r.name = std::string(rule.name);
        r.family = std::string(core::familyName(rule.family));
        r.severity = static_cast<Severity>(rule.severity);
        r.countsAsError = rule.countsAsError;
        // Tests whether the rule has a check bit, not the bit's value, so bit number 0 counts as
        // well.
        if (rule.checkBit) {
            r.check = std::string(core::checkSwitchLabel(*rule.checkBit));
            r.checkBit = static_cast<int>(*rule.checkBit);
        }
        r.modes = std::string(rule.modes);
        r.repair = optionalText(rule.repairPass);
        // Rule number 0 has no message to look up, so its message is left as it is.
        if (rule.number != 0)
            r.message = std::string(core::messageText(rule.number));
        r.summary = std::string(rule.summary);
        r.explanation = std::string(rule.explanation);
        r.example = optionalText(core::exampleLine(rule));
        r.unreachable = optionalText(rule.unreachable);
    }
    return out;
}

std::vector<std::string> repairPasses() {
    // Follows the order of kPassNames, so a pass added to that table appears here without a
    // change.
    return {std::begin(adjust::kPassNames), std::end(adjust::kPassNames)};
}

}  // namespace vormel
