// Runs songs through a CheckRun for tests: temporary folders, whole-file
// reads, a song checked with given settings and what the run showed.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check_run.h"
#include "core/track_merge.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "support/smf_builder.h"

namespace vormel::test {

// The names of the files in a folder, sorted.
inline std::vector<std::string> fileNames(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vormel-test-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // The folder as an output folder: with its closing slash.
    std::string folder() const { return path_ + "/"; }

    std::vector<std::string> names() const { return fileNames(path_); }

private:
    std::string path_;
};

// While it lives, no file of this process grows past a number of bytes: a
// write beyond fails with "File too large" as on a full disk, also for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal would end the process; ignored, the write fails instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Lines joined, each ending in CR LF: the form of every output text file.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

// The display line of the "[Info.] SMF Format" report that opens every run.
inline std::string infoLine(int format) {
    std::string line = "[Info.] SMF Format = " + std::to_string(format);
    line.append(80 - line.size(), ' ');
    return line + " \r\n";
}

// The maximum-polyphony line that ends a run with the polyphony check on:
// as the MIDI text and error report files hold it, and as the display shows it.
inline std::string polyphonyText(int count) {
    return "\t<INFO>        maximum polyphony ( " + std::to_string(count) + "  )";
}
inline std::string polyphonyLine(int count) {
    std::string line = "        <INFO>        maximum polyphony ( " + std::to_string(count) + "  )";
    line.append(80 - line.size(), ' ');
    return line + " \r\n";
}

// Writes into the builder's current track the whole initiation block that
// every check passes: at 1:1:0 names, tempo 120, meters, UJ data and GM
// System On, and RQ System On 250 ms (240 ticks) later. A first note at 1:2:0
// or after stands more than 200 ms behind it.
inline SmfBuilder& cleanHead(SmfBuilder& b) {
    return b.text(0x03, "Clean")
        .text(0x02, "(C) Vormel")
        .tempo(500000)
        .timeSignature(4, 2, 24, 8)
        .keySignature(0, 0)
        .meta(0x7F, {0x43, 0x7B, 0x00, 0x55, 0x4A, 0x30, 0x31})
        .text(0x01, "UJhd:2026/12/20:Japan:J.Pop:8 Beat:1:f1:A:B:C:D:E")
        .text(0x01, "UJln:JP:Sakura:A(1):B:C:D:E")
        .gmSystemOn()
        .delta(240)
        .rqSystemOn();
}

// A format-1 song that every check passes: a conductor track with the clean
// initiation block, then one quarter note of middle C on channel 1 at 2:1:0.
inline Bytes cleanSong() {
    SmfBuilder b;
    cleanHead(b.track()).track().delta(1920).noteOn(0, 60).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

// The day every run of the tests takes for today, so that files compare whole.
inline core::CalendarDate testDate() {
    return {1998, 5, 1};
}

// The built-in defaults (every check, no output file, the display on) with
// the given output folder.
inline settings::RunSettings defaultSettings(const std::string& outputFolder = "") {
    return settings::buildRunSettings(settings::defaultPreferenceRecord(outputFolder));
}

// The defaults in Custom mode with every check but those of the initiation
// block and UJ data, which a song of a few events fails at once: for tests of
// other rules on such songs.
inline settings::RunSettings withoutInitBlockChecks(settings::RunSettings s) {
    using settings::bitOf;
    using settings::CheckBit;
    s.runMode = settings::RunMode::Custom;
    s.checkMask = 0x1FFFFu & ~(bitOf(CheckBit::RqInitialization) | bitOf(CheckBit::UjMessage));
    return s;
}

struct SongRun {
    run::RunOutcome outcome;
    std::vector<std::string> lines;  // display lines, each with its CR LF
    std::vector<std::string> boxes;  // "TITLE: TEXT"
    std::string midiTextPath, errorReportPath, infoPath;
    // The finished run, for its context and results; it refers to the two before it.
    std::unique_ptr<settings::RunSettings> settings;
    std::unique_ptr<core::MemoryObserver> observer;
    std::unique_ptr<core::CheckRun> run;

    std::optional<std::string> midiText() const { return readFile(midiTextPath); }
    std::optional<std::string> errorReport() const { return readFile(errorReportPath); }
    std::optional<std::string> info() const { return readFile(infoPath); }
};

// Writes song as dir/name and checks it with settings, whose output folder
// becomes dir. The observer answers Abort after abortAfter polls (-1 never),
// and interrupted() after interruptAfter.
inline SongRun runSong(const Bytes& song, const settings::RunSettings& settings, const TempDir& dir,
                       const std::string& name = "SONG.MID", int abortAfter = -1,
                       const run::AdjustEntry& adjust = {}, int interruptAfter = -1) {
    const std::string path = dir.file(name);
    writeFile(path, std::string_view(reinterpret_cast<const char*>(song.data()), song.size()));
    SongRun result;
    result.settings = std::make_unique<settings::RunSettings>(settings);
    result.settings->outputFolder = dir.folder();
    result.observer = std::make_unique<core::MemoryObserver>();
    result.observer->abortAfter = abortAfter;
    result.observer->interruptAfter = interruptAfter;
    result.run = core::makeCheckRun(*result.settings, *result.observer);
    result.run->today = &testDate;
    result.outcome = run::openSong(*result.run, path, adjust);
    result.lines = result.observer->lines;
    result.boxes = result.observer->boxes;
    result.midiTextPath = result.run->files.midiTextPath;
    result.errorReportPath = result.run->files.errorReportPath;
    result.infoPath = result.run->files.infoPath;
    return result;
}

// Loads song into run's image and places the track cursors as the walk
// would before its first event; false when the song is refused.
inline bool prepareWalk(core::CheckRun& run, const Bytes& song) {
    run.image.bytes = song;
    if (core::parseHeader(run.image, run.ctx, run.results) != core::HeaderStatus::Valid)
        return false;
    core::resetCheckContext(run.ctx, run.noteOff, run.nrpn, run.results, run.settings);
    return core::locateTracks(run) == core::WalkResult::Success;
}

}  // namespace vormel::test
