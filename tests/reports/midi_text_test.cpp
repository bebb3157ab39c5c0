#include "reports/midi_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/reporting.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using core::Finding;
using core::TextLine;
using test::SmfBuilder;

// Keeps every text line and where every finding stands.
class LineTaker : public core::MemoryObserver {
public:
    LineTaker() {
        setTakesTextLines(true);
        setTakesFindings(true);
    }
    void textLine(const TextLine& line) override {
        texts.emplace_back(line.text);
        places.push_back({line.tick, line.track, line.offset});
    }
    void finding(const Finding& f) override {
        findingPlaces.push_back({f.tick, f.track, f.offset});
    }

    struct Place {
        std::uint32_t tick;
        int track;
        std::uint32_t offset;
        bool operator==(const Place&) const = default;
    };
    std::vector<std::string> texts;
    std::vector<Place> places;
    std::vector<Place> findingPlaces;
};

std::vector<std::string> fileLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(MidiText, AnObserverTakesEveryLineOfTheFileWhetherOrNotItIsOn) {
    // Lines of the dispatcher and the checks, a warning's line that the report
    // writes with its finding (low velocity), an error's event that has none
    // (a tempo out of range), two tracks and the maximum polyphony line.
    SmfBuilder song;
    test::cleanHead(song.track())
        .track()
        .delta(1920)
        .noteOn(0, 60)
        .delta(0)
        .noteOn(1, 64, 5)
        .delta(480)
        .noteOn(0, 60, 0)
        .noteOn(1, 64, 0)
        .track()
        .delta(1920)
        .tempo(8000000)
        .control(2, 7, 100);
    const test::TempDir dir;
    const std::string path = dir.file("SONG.MID");
    const test::Bytes bytes = song.bytes();
    test::writeFile(path, std::string(bytes.begin(), bytes.end()));

    settings::RunSettings on = test::defaultSettings(dir.folder());
    on.outputMidiText = 1;
    core::MemoryObserver plain;
    auto written = core::makeCheckRun(on, plain);
    run::openSong(*written, path);
    const std::vector<std::string> want = fileLines(test::readFile(dir.file("SONG.TXT")).value());

    const test::TempDir none;
    const settings::RunSettings off = test::defaultSettings(none.folder());
    LineTaker taker;
    auto taken = core::makeCheckRun(off, taker);
    run::openSong(*taken, path);
    EXPECT_EQ(taker.texts, want);
    EXPECT_TRUE(none.names().empty());

    // A finding stands where its event's lines do: the warnings' events have
    // theirs, the error's tempo none.
    std::vector<std::string> atFindings;
    for (std::size_t i = 0; i < taker.texts.size(); ++i)
        if (std::find(taker.findingPlaces.begin(), taker.findingPlaces.end(), taker.places[i]) !=
            taker.findingPlaces.end())
            atFindings.push_back(taker.texts[i]);
    EXPECT_EQ(atFindings, (std::vector<std::string>{" 2:1:0     \tOn\t2Ch\t64\t5",
                                                    " 2:1:0     \tCtrl\t3Ch\t#7\t100"}));
    EXPECT_EQ(taker.findingPlaces.size(), 3u);
}

}  // namespace
}  // namespace vormel
