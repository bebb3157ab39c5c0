// Runs a song with chosen checks in force and returns what they reported:
// the display lines (findings) and the MIDI text lines, without the lines
// that open and close every run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reporting.h"
#include "run/run_driver.h"
#include "settings/check_settings.h"
#include "support/run_helpers.h"
#include "voices/voice_info.h"

namespace vormel::test {

using Lines = std::vector<std::string>;

struct CheckOutput {
    Lines findings;                   // display lines after "[Info.] SMF Format"
    Lines textLines;                  // MIDI text lines between "MTrk" and "TrkEnd", without CR LF
    std::optional<std::string> info;  // the information file, when the run wrote one
    std::unique_ptr<SongRun> song;    // the whole run, for its context
};

// A finding as the display shows it.
inline std::string finding(std::string_view eventText, std::string_view message) {
    return core::displayLine(eventText, message);
}

// Custom run mode with only the given checks, the MIDI text file on, the
// display on and no error limit; tune changes further settings.
inline CheckOutput runChecks(const Bytes& song, std::initializer_list<settings::CheckBit> bits,
                             const std::function<void(settings::RunSettings&)>& tune = {},
                             const voices::VoiceTables* voiceTables = nullptr) {
    settings::RunSettings s = defaultSettings();
    s.runMode = settings::RunMode::Custom;
    s.checkMask = 0;
    for (settings::CheckBit bit : bits)
        s.checkMask |= settings::bitOf(bit);
    s.outputMidiText = 1;
    s.errorControl = 0x80;
    if (tune)
        tune(s);

    const TempDir dir;
    const std::string path = dir.file("SONG.MID");
    writeFile(path, std::string_view(reinterpret_cast<const char*>(song.data()), song.size()));
    auto result = std::make_unique<SongRun>();
    result->settings = std::make_unique<settings::RunSettings>(s);
    result->settings->outputFolder = dir.folder();
    result->observer = std::make_unique<core::MemoryObserver>();
    result->run = core::makeCheckRun(*result->settings, *result->observer, voiceTables);
    result->run->today = &testDate;
    result->outcome = run::openSong(*result->run, path);
    result->lines = result->observer->lines;
    result->boxes = result->observer->boxes;

    CheckOutput out;
    for (std::size_t i = 1; i < result->lines.size(); ++i)
        out.findings.push_back(result->lines[i]);
    const std::string text = readFile(result->run->files.midiTextPath).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        if (line != "Time\tCommand\tVal1\tVal2\tVal3" && line != "MTrk" && line != "TrkEnd")
            out.textLines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    out.info = readFile(result->run->files.infoPath);
    out.song = std::move(result);
    return out;
}

// The MIDI text line of the 4/4 time signature at 1:1:0 that the check tests
// songs open with, so that their first note draws no complaint about a
// missing one.
inline const std::string kTimeSignatureLine = " 1:1:0     \tTime Sig\t 4/4\t24\t8";

// runChecks with the given check bits added to the Custom mask, then tune.
inline CheckOutput runWithBits(const Bytes& song, const std::vector<settings::CheckBit>& bits,
                               const std::function<void(settings::RunSettings&)>& tune = {}) {
    return runChecks(song, {}, [&](settings::RunSettings& s) {
        for (settings::CheckBit bit : bits)
            s.checkMask |= settings::bitOf(bit);
        if (tune)
            tune(s);
    });
}

// Takes off the song's opening time-signature line, failing the test when
// the MIDI text does not open with it.
inline void dropTimeSignatureLine(CheckOutput& out) {
    if (!out.textLines.empty() && out.textLines.front() == kTimeSignatureLine)
        out.textLines.erase(out.textLines.begin());
    else
        ADD_FAILURE() << "the song's first MIDI text line is not its time signature";
}

// A warning must not count as an error: the errors counted are exactly the
// "<ERROR>" findings.
inline void expectErrorsCounted(const CheckOutput& out) {
    const auto errors = std::count_if(out.findings.begin(), out.findings.end(), [](auto& line) {
        return line.find("<ERROR>") != std::string::npos;
    });
    EXPECT_EQ(out.song->run->report.errorsFound, errors);
}

// Voice tables holding exactly the given lines of a voice info file
// ("MSB\tLSB\tPROGRAM\tNAME\tELEMENTS").
inline std::unique_ptr<voices::VoiceTables> voiceList(std::string_view lines) {
    const TempDir dir;
    const std::string path = dir.file("v.vif");
    writeFile(path, lines);
    auto tables = std::make_unique<voices::VoiceTables>();
    voices::loadVoiceInfo(*tables, path);
    return tables;
}

}  // namespace vormel::test
