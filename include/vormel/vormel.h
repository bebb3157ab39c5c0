// Vormel as a library: checks Standard MIDI Files for the RQ extended-MIDI
// sound set from a program's own code. A song is given as a path or as its
// file's bytes; a check answers its findings (the fields of the finding
// objects of `vormel --format json`), the file's facts (those of its file
// object) and, when asked, the repair with its report and the repaired
// copy's bytes.
//
// No call writes a file or reads the settings directory, and nothing is kept
// between calls: checks may run at once on any number of threads, sharing
// their Settings and VoiceList read-only. Every text is valid UTF-8, song
// texts that are not being read as Shift-JIS (code page 932).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define VORMEL_API __attribute__((visibility("default")))

namespace vormel {

// "0.1.0": the version of the library, the same as the command line's.
VORMEL_API std::string_view version();

// A setting, or a list of repair passes, that the command line would refuse
// as a usage error; what() is the command line's reason.
class VORMEL_API SettingsError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A voice information file that cannot be read; what() says which and why.
class VORMEL_API VoiceListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of a check: the Preference record that preference files and the
// desktop program's dialogs carry. Checks write no files, so its output
// switches and folder are kept but not used.
class VORMEL_API Settings {
public:
    // The built-in defaults: those `vormel --no-config` starts from.
    Settings();
    // The record's 408 bytes as a preference file stores them (little-endian
    // words); a SettingsError for any other length.
    static Settings fromRecord(std::span<const std::uint8_t> record);
    // The defaults with a preference file read over them, as --settings reads
    // one; a SettingsError when it cannot be read.
    static Settings fromPreferenceFile(const std::string& path);

    Settings(const Settings& other);
    Settings& operator=(const Settings& other);
    Settings(Settings&& other) noexcept;
    Settings& operator=(Settings&& other) noexcept;
    ~Settings();

    // One field by name as --set takes it: "FIELD=VALUE", "FIELD[i]=VALUE"
    // (0-based) or "FIELD=v0,v1,..."; the fields of the option dialogs keep
    // to their ranges. A SettingsError leaves the settings as they were.
    Settings& set(std::string_view assignment);
    // Chooses repair passes as --adjust takes them: names of repairPasses(),
    // or "all", comma-separated. A SettingsError leaves the settings as they were.
    Settings& choosePasses(std::string_view list);

    // The record's 408 bytes, as fromRecord takes them.
    std::vector<std::uint8_t> record() const;

    // The names set() takes, in the record's order.
    static std::vector<std::string> fieldNames();

private:
    friend struct SettingsAccess;
    struct Record;
    std::unique_ptr<Record> record_;
};

// A loaded voice information file (*.vif): voice names and element counts
// for the timbre check and the polyphony count. Copies share the tables.
class VORMEL_API VoiceList {
public:
    // A VoiceListError when the file cannot be opened.
    explicit VoiceList(const std::string& path);

private:
    friend struct SettingsAccess;
    struct Tables;
    std::shared_ptr<const Tables> tables_;
};

enum class Severity { Error, Warning, Info };
// "error", "warning", "info".
VORMEL_API std::string_view severityName(Severity severity);

// One finding; the keys of its JSON object, in camel case.
struct Finding {
    std::string file;  // the path as given, or the name given with the bytes
    int rule = 0;      // the message number; 0 for a finding of the file's structure
    Severity severity = Severity::Info;
    bool countsAsError = false;  // counted as an error (exit status, error limit)
    int track = 0;               // from 0
    std::optional<int> channel;  // 1-16; none for an event without one
    std::uint32_t tick = 0;
    std::string position;  // "measure:beat:tick"
    // In the file: the event's status byte, or its first data byte under
    // running status; for rule 0 the header field's first byte.
    std::uint32_t offset = 0;
    std::vector<std::string> event;  // the event text's fields after its position
    std::string message;             // without its tag
    // Rule 0 only: the header field, "tag", "length", "format", "tracks" or "division".
    std::optional<std::string> field;

    bool operator==(const Finding&) const = default;
};

enum class FileStatus { Checked, DataError, Aborted, Refused };
// "checked", "data-error", "aborted", "refused".
VORMEL_API std::string_view statusName(FileStatus status);

// What findings give a file exit status 1, as --fail-on.
enum class FailOn { Error, Warning, Never };

// The file's facts; the keys of its JSON file object.
struct FileFacts {
    std::string file;
    // Refused: not checked (cannot be opened, no valid header). DataError: the
    // walk (or the repair's reader) met an event it cannot read; the findings
    // before it stand. Aborted: the error limit stopped the run.
    FileStatus status = FileStatus::Checked;
    std::string reason;            // empty when checked
    std::optional<int> smfFormat;  // none when the header was not read
    int errors = 0, warnings = 0, infos = 0;
    int leftOut = 0, inBaseline = 0;  // findings left out by rule selection and a baseline
    std::optional<int> maxPolyphony;  // none when not counted
    std::optional<std::string> maxPolyphonyPosition;
    int exit = 0;  // the file's exit status under CheckOptions::failOn: 0, 1, or 2 when refused
};

enum class RepairAction { Removed, Moved, Rewritten };
// "removed", "moved", "rewritten".
VORMEL_API std::string_view actionName(RepairAction action);

// One change of a repair pass; the keys of its JSON repair object.
struct RepairChange {
    std::string pass;  // as repairPasses() names it
    RepairAction action = RepairAction::Rewritten;
    int track = 0;
    std::uint32_t tick = 0;  // where the event was
    std::string position;
    std::optional<std::uint32_t> newTick;  // for Moved: where it is now
    std::vector<std::uint8_t> before;      // the event's bytes, status first; empty for none
    std::vector<std::uint8_t> after;       // empty when Removed
};

struct RepairPass {
    std::string name;  // as repairPasses() names it
    int changes = 0;
};

enum class RepairStatus {
    NotRun,     // the check stopped before it: refused, data error or error limit
    Unchanged,  // the passes found nothing to change
    Repaired,   // the copy holds the repaired song
    Failed,     // see failure
};
// "not-run", "unchanged", "repaired", "failed".
VORMEL_API std::string_view repairStatusName(RepairStatus status);

struct Repair {
    RepairStatus status = RepairStatus::NotRun;
    std::string failure;                // why it failed; empty otherwise
    std::vector<RepairPass> passes;     // those that ran to their end, in their order
    std::vector<RepairChange> changes;  // pass by pass, each pass's in song order
    std::vector<std::uint8_t> copy;     // the repaired file's bytes when Repaired
    std::string copyName;               // the name the command line gives the copy ("song$.mid")
};

struct Result {
    FileFacts file;
    std::vector<Finding> findings;  // in report order
    std::optional<Repair> repair;   // when CheckOptions::repair asked for it
};

struct CheckOptions {
    const Settings* settings = nullptr;  // null: the built-in defaults
    const VoiceList* voices = nullptr;   // null: no voice list, as without a *.vif file
    FailOn failOn = FailOn::Error;
    // After the check, the repair passes the settings choose (at least one,
    // else a SettingsError), as --adjust runs them; the copy comes back as bytes.
    bool repair = false;
};

// Checks the song at path. A song that cannot be checked is no exception:
// its status says so (Refused, with the reason), and a refused header is a
// finding of rule 0 as on the command line.
VORMEL_API Result checkFile(const std::string& path, const CheckOptions& options = {});

// Checks a song given as its file's bytes; name stands for its path in the
// findings and facts.
VORMEL_API Result checkBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                             const CheckOptions& options = {});

// One rule that findings name; the keys of `vormel --list-rules --format json`.
struct Rule {
    int number = 0;  // the `rule` of its findings
    std::string name;
    std::string family;
    Severity severity = Severity::Info;
    bool countsAsError = false;
    // The label of the check switch that turns it on; none for a rule no switch turns off.
    std::optional<std::string> check;
    std::optional<int> checkBit;  // that switch's index in the record's checkSwitches
    std::string modes;
    std::optional<std::string> repair;   // the repair pass that mends it
    std::optional<std::string> message;  // the message as reported, tag first; none for rule 0
    std::string summary;
    std::string explanation;
    std::optional<std::string> example;      // a report line it gives
    std::optional<std::string> unreachable;  // why no song gives it, for a rule never reported
};

// Every rule, by number.
VORMEL_API std::vector<Rule> rules();

// The repair passes' names, in the order they run.
VORMEL_API std::vector<std::string> repairPasses();

}  // namespace vormel
