// libFuzzer target: a whole check run in mode All on any bytes taken as a
// song, as the command line runs it: from a file, with the MIDI text file,
// the error report and the information file written to a scratch folder,
// the sample voice list loaded and all six repairs chosen. Built by
// `make fuzz` (clang); not part of the tests.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "adjust/adjust_run.h"
#include "core/check_run.h"
#include "core/run_observer.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "voices/voice_info.h"

#include "fuzz_scratch.h"

namespace {

using namespace vormel;

// The song is copied to in/ and every output goes to out/, emptied after
// each input so that no run sees the files of the one before.
struct Scratch {
    fuzz::ScratchFolder folder{"run"};
    std::filesystem::path root = folder.path();
    std::string songPath;
    std::string outputFolder;

    Scratch() {
        std::filesystem::create_directory(root / "in");
        std::filesystem::create_directory(root / "out");
        songPath = (root / "in" / "song.mid").string();
        outputFolder = (root / "out").string() + "/";
    }
    void emptyOutputs() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root / "out", ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
};

const settings::RunSettings& fuzzSettings(const Scratch& scratch) {
    static const settings::RunSettings settings = [&] {
        settings::RunSettings s =
            settings::buildRunSettings(settings::defaultPreferenceRecord(scratch.outputFolder));
        s.runMode = settings::RunMode::All;
        s.outputFolder = scratch.outputFolder;
        s.outputMidiText = 1;
        s.outputErrorFile = 1;
        s.outputInfoFile = 1;
        s.adjustMultipleNotes = 1;
        s.adjustControlSameTick = 1;
        s.adjustControlNoteOn = 1;
        s.adjustSysExDevice = 1;
        s.adjustMasterVolume = 1;
        s.adjustEndOfExclusive = 1;
        s.errorControl = 0x80;  // no error limit: walk the whole input
        s.onDisplay = 1;
        s.reportInAllCases = 1;
        s.validSustainOn = 1;
        s.dispChannelNumber = 1;
        return s;
    }();
    return settings;
}

const voices::VoiceTables* sampleVoices() {
    static const std::unique_ptr<voices::VoiceTables> tables = [] {
        auto t = std::make_unique<voices::VoiceTables>();
        const std::string path = std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif";
        if (voices::loadVoiceInfo(*t, path) != voices::VoiceLoad::Loaded)
            std::abort();  // the target would lose the voice checks without a word
        return t;
    }();
    return tables.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const settings::RunSettings& settings = fuzzSettings(scratch);
    fuzz::writeInput(scratch.songPath, data, size);

    core::MemoryObserver observer;
    const run::AdjustEntry adjustSong = [](core::CheckRun& run) {
        // As the front ends do: the copy takes its name with the outputs.
        const adjust::AdjustOutcome outcome =
            adjust::runAdjust(run.files.inputPath, run.settings, run.observer,
                              {.pendingCopy = &run.files.adjustedCopy});
        // The report of every change, as the front ends render it.
        (void)adjust::repairReportLines(outcome.report, SIZE_MAX);
    };
    auto run = core::makeCheckRun(settings, observer, sampleVoices());
    (void)run::openSong(*run, scratch.songPath, adjustSong);
    run.reset();
    scratch.emptyOutputs();
    std::remove(scratch.songPath.c_str());
    return 0;
}
