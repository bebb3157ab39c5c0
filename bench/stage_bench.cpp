// Where the check walk's time goes: nanoseconds per event for each stage of a check run, on the
// generated song and on two songs made against the walk's shortcuts (note-ons never released,
// which keep every note slot of the channel taken; a controller on the tick of every note-on).
// Each stage is the difference between two whole runs in process (the song read from a file,
// checked, the outputs written and put in place) that differ by that stage alone:
//   read + merge     the merged walk with a step that only reads each event
//   dispatch         the check walk with no check in force, less read + merge
//   one row a family the check walk with only that family's checks, less dispatch (the
//                    initiation block's with the program checks, less those alone)
//   all checks       mode All, no output file, less dispatch (the families share some work)
//   reporting        mode All, less the same with every rule left out (nothing reported)
//   MIDI text lines  mode All with the MIDI text file, less mode All and less writing its bytes
//   error report     the same for the error report file
//   writing          the bytes of the three files, through OutputFile in pieces of the size of
//                    their lines, into the same folder
// and, whole, a check with no output file and one with all three. Each run is the median of
// REPEATS; the display is off (the command line shows at most 100 lines) and findings are counted.
//   stage_bench [EVENTS [REPEATS [SHORTCUT_EVENTS]]]   (default 4000000, 3, 400000)
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adversarial_songs.h"
#include "core/check_run.h"
#include "core/event_readers.h"
#include "core/output_file.h"
#include "core/track_merge.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "song_generator.h"

namespace {

using namespace vormel;
using settings::bitOf;
using settings::CheckBit;
using Clock = std::chrono::steady_clock;

void fail(const char* what) {
    std::fprintf(stderr, "stage_bench: %s\n", what);
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The instructions this thread retires in user mode, from the kernel's counter where the
// system lets a process read it (0 otherwise): unlike the time, the count hardly moves with
// the machine's load, so small stages show on a busy machine too.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return fd_ >= 0; }
    double read() const {
        std::uint64_t count = 0;
        if (fd_ < 0 || ::read(fd_, &count, sizeof count) != sizeof count)
            return 0;
        return static_cast<double>(count);
    }

private:
    int fd_ = -1;
};

const InstructionCounter& counter() {
    static const InstructionCounter c;
    return c;
}

// Wall seconds and instructions of a piece of work, or of a stage as the difference of two.
struct Cost {
    double seconds = 0;
    double instructions = 0;
};
Cost operator-(Cost a, Cost b) {
    return {a.seconds - b.seconds, a.instructions - b.instructions};
}
Cost operator+(Cost a, Cost b) {
    return {a.seconds + b.seconds, a.instructions + b.instructions};
}

Cost median(const std::vector<Cost>& costs) {
    std::vector<double> seconds, instructions;
    for (const Cost& c : costs) {
        seconds.push_back(c.seconds);
        instructions.push_back(c.instructions);
    }
    return {median(seconds), median(instructions)};
}

Cost costOf(const std::function<void()>& work) {
    const double before = counter().read();
    const Clock::time_point start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, counter().read() - before};
}

struct Song {
    std::string name;
    std::string folder;  // holds SONG.MID and the outputs
    std::size_t events = 0;
};

// The settings of every run: the defaults with no error limit, so that every run walks the
// whole song, and the display off.
settings::RunSettings baseSettings(const Song& song) {
    settings::RunSettings s =
        settings::buildRunSettings(settings::defaultPreferenceRecord(song.folder));
    s.errorControl = 0x80;
    s.onDisplay = 0;
    return s;
}

settings::RunSettings custom(const Song& song, std::uint32_t mask) {
    settings::RunSettings s = baseSettings(song);
    s.runMode = settings::RunMode::Custom;
    s.checkMask = mask;
    return s;
}

void removeOutputs(const Song& song) {
    for (const char* name : {"SONG.TXT", "SONG.ERR", "SONG.INF"})
        std::remove((song.folder + name).c_str());
}

Cost timeRun(const Song& song, const settings::RunSettings& s, int repeats) {
    std::vector<Cost> seconds;
    for (int r = 0; r < repeats; ++r) {
        removeOutputs(song);
        core::MemoryObserver observer;
        auto run = core::makeCheckRun(s, observer);
        run::RunOutcome outcome;
        seconds.push_back(costOf([&] { outcome = run::openSong(*run, song.folder + "SONG.MID"); }));
        if (outcome.status != run::RunStatus::Checked || outcome.aborted)
            fail("a run did not check the whole song");
    }
    return median(seconds);
}

// Reads every event with the shared reader and only sums its bytes.
core::WalkResult readOnly(core::CheckRun& run, void* user) {
    auto& sum = *static_cast<std::uint64_t*>(user);
    do {
        core::EventBytes event;
        if (!core::readEventBytes(run, event))
            return core::WalkResult::DataError;
        sum += event.data()[0] + event.count;
        if (event.endOfTrack) {
            run.ctx.track().active = false;
            return core::WalkResult::Success;
        }
    } while (core::continueAtSameTick(run));
    return core::WalkResult::Success;
}

Cost timeMerge(const Song& song, int repeats) {
    const settings::RunSettings s = baseSettings(song);
    std::vector<Cost> seconds;
    std::uint64_t sum = 0;
    for (int r = 0; r < repeats; ++r) {
        core::MemoryObserver observer;
        auto run = core::makeCheckRun(s, observer);
        run->files.inputPath = song.folder + "SONG.MID";
        seconds.push_back(costOf([&] {
            if (core::loadSmfImage(run->files.inputPath, run->image) != core::LoadStatus::Ok ||
                core::parseHeader(run->image, run->ctx, run->results) != core::HeaderStatus::Valid)
                fail("cannot load the song");
            core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, s);
            if (core::mergeTracks(*run, readOnly, &sum) != core::WalkResult::Success)
                fail("the read-only walk failed");
        }));
    }
    if (sum == 1)
        std::printf(" ");  // keeps the sum, and so the reading, from being optimised away
    return median(seconds);
}

// The file's bytes written again through an OutputFile in pieces of the mean size of its
// lines, as the run writes it: a line at a time into the file's block.
Cost timeWriting(const Song& song, const char* name, int repeats) {
    const std::string path = song.folder + name;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return {};
    std::string bytes;
    char block[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, n);
    std::fclose(in);
    const std::size_t lines =
        std::max<std::size_t>(1, std::count(bytes.begin(), bytes.end(), '\n'));
    // Lines go out in two or four pieces (text, tabs, message, CR LF).
    const std::size_t piece = std::max<std::size_t>(1, bytes.size() / lines / 3);
    std::vector<Cost> seconds;
    for (int r = 0; r < repeats; ++r) {
        const std::string copy = song.folder + "COPY.OUT";
        std::remove(copy.c_str());
        seconds.push_back(costOf([&] {
            core::OutputFile out;
            if (!out.open(copy))
                fail("cannot open a copy");
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                out.write(std::string_view(bytes).substr(at, piece));
            if (!out.commit())
                fail("cannot write a copy");
        }));
        std::remove(copy.c_str());
    }
    return median(seconds);
}

struct Family {
    const char* name;
    std::uint32_t mask;
    // Measured over a run with these checks too, and less that run: the
    // initiation block's checks alone end the walk at the first note.
    std::uint32_t over = 0;
};

const Family kFamilies[] = {
    {"checks: notes", bitOf(CheckBit::Polyphony) | bitOf(CheckBit::MultipleNoteOn) |
                          bitOf(CheckBit::NoteRangeOn) | bitOf(CheckBit::LowVelocity) |
                          bitOf(CheckBit::NoteRangeOff) | bitOf(CheckBit::ShortDuration)},
    {"checks: controllers", bitOf(CheckBit::ControlChange) | bitOf(CheckBit::MultipleControlEvent) |
                                bitOf(CheckBit::RunningStatus)},
    {"checks: programs", bitOf(CheckBit::Timbre)},
    {"checks: bend, pressure", bitOf(CheckBit::PitchBend) | bitOf(CheckBit::PressureData)},
    {"checks: SysEx, parameters", bitOf(CheckBit::ParameterChange)},
    {"checks: data traffic", bitOf(CheckBit::DataTraffic)},
    {"checks: init block, UJ", bitOf(CheckBit::RqInitialization) | bitOf(CheckBit::UjMessage),
     bitOf(CheckBit::Timbre)},
    {"checks: information", bitOf(CheckBit::InfoGathering)},
};

std::vector<Cost> profile(const Song& song, int repeats) {
    const double events = static_cast<double>(song.events);
    std::vector<Cost> out;
    // Per event: nanoseconds and instructions.
    const auto push = [&](Cost c) {
        out.push_back({c.seconds * 1e9 / events, c.instructions / events});
    };
    const Cost merge = timeMerge(song, repeats);
    const Cost dispatch = timeRun(song, custom(song, 0), repeats);
    push(merge);
    push(dispatch - merge);
    for (const Family& f : kFamilies) {
        const Cost over = f.over == 0 ? dispatch : timeRun(song, custom(song, f.over), repeats);
        push(timeRun(song, custom(song, f.mask | f.over), repeats) - over);
    }
    const Cost all = timeRun(song, baseSettings(song), repeats);
    push(all - dispatch);
    settings::RunSettings silent = baseSettings(song);
    silent.leftOutRules.set();
    push(all - timeRun(song, silent, repeats));

    settings::RunSettings text = baseSettings(song), errors = baseSettings(song),
                          full = baseSettings(song);
    text.outputMidiText = 1;
    errors.outputErrorFile = 1;
    full.outputMidiText = full.outputErrorFile = full.outputInfoFile = 1;
    const Cost withText = timeRun(song, text, repeats);
    const Cost writeText = timeWriting(song, "SONG.TXT", repeats);
    const Cost withErrors = timeRun(song, errors, repeats);
    const Cost writeErrors = timeWriting(song, "SONG.ERR", repeats);
    const Cost withAll = timeRun(song, full, repeats);
    const Cost writeInfo = timeWriting(song, "SONG.INF", repeats);
    push(withText - all - writeText);
    push(withErrors - all - writeErrors);
    push(writeText + writeErrors + writeInfo);
    push(all);
    push(withAll);
    removeOutputs(song);
    return out;
}

void writeSong(Song& song, const std::vector<std::uint8_t>& bytes, std::size_t events) {
    char pattern[] = "/tmp/vormel-stages-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot create a temporary folder");
    song.folder = std::string(pattern) + "/";
    song.events = events;
    std::FILE* file = std::fopen((song.folder + "SONG.MID").c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        fail("cannot write the song");
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    const long events = argc > 1 ? std::atol(argv[1]) : 4000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const long shortcutEvents = argc > 3 ? std::atol(argv[3]) : 400000;
    if (events < 1000 || events > 50000000 || repeats < 1 || repeats > 100 ||
        shortcutEvents < 1000 || shortcutEvents > 50000000) {
        std::fprintf(stderr, "usage: stage_bench [EVENTS [REPEATS [SHORTCUT_EVENTS]]]\n");
        return 2;
    }
    std::vector<Song> songs(3);
    songs[0].name = "generated";
    writeSong(songs[0], bench::generateLargeSong(static_cast<std::size_t>(events)),
              static_cast<std::size_t>(events));
    const auto n = static_cast<std::size_t>(shortcutEvents);
    songs[1].name = "unreleased";
    writeSong(songs[1], bench::unreleasedNotes(n), n);
    songs[2].name = "ctrl+note";
    writeSong(songs[2], bench::controllerOnEveryNote(n), n);

    std::vector<std::vector<Cost>> figures;
    for (const Song& song : songs)
        figures.push_back(profile(song, repeats));

    std::vector<std::string> names = {"read + merge", "dispatch"};
    for (const Family& f : kFamilies)
        names.emplace_back(f.name);
    for (const char* name : {"all checks", "reporting", "MIDI text lines", "error report lines",
                             "writing (3 files)", "whole: no output file", "whole: 3 output files"})
        names.emplace_back(name);

    const auto table = [&](const char* title, double Cost::*figure) {
        std::printf("%s, median of %d (generated: %ld events; others: %ld)\n", title, repeats,
                    events, shortcutEvents);
        std::printf("%-26s", "stage");
        for (const Song& song : songs)
            std::printf(" %12s", song.name.c_str());
        std::printf("\n");
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::printf("%-26s", names[i].c_str());
            for (const auto& f : figures)
                std::printf(" %12.1f", f[i].*figure);
            std::printf("\n");
        }
    };
    table("ns per event", &Cost::seconds);
    if (counter().available()) {
        std::printf("\n");
        table("instructions per event", &Cost::instructions);
    }
    for (const Song& song : songs) {
        std::error_code ec;
        std::filesystem::remove_all(song.folder, ec);
    }
    return 0;
}
