// Writes the seed corpus of the fuzz targets: a handful of small songs (clean,
// format 0 and 1, running status, SysEx, metas, broken lengths), preference
// files and voice information files, each into FOLDER/TARGET/ where TARGET is
// the fuzz program's name. `make fuzz` runs it before the fuzzers; examples/
// demo.mid and data/sample.vif are copied there beside these.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/smf_builder.h"
#include "settings/check_settings.h"
#include "settings/preference_file.h"

namespace {

using vormel::test::Bytes;
using vormel::test::hex;
using vormel::test::SmfBuilder;

SmfBuilder setUp(SmfBuilder b) {
    b.tempo(500000).timeSignature(4, 2, 24, 8).keySignature(0, 0);
    return b;
}

// Each block has its own builder, so nothing carries over between songs. The order of the pushes
// matters: main names the files by index, so these seven songs become seed0.mid to seed6.mid, and
// one added in the middle renumbers those after it.
std::vector<Bytes> seedSongs() {
    std::vector<Bytes> songs;
    {  // format 0: set-up, controls, a chord, pitch bend and pressure
        SmfBuilder b;
        b.format(0).division(480).track();
        setUp(b).text(0x03, "Seed").gmSystemOn();
        b.delta(240).control(0, 0, 0).control(0, 32, 0).program(0, 1);
        b.control(0, 7, 100).control(0, 10, 64).control(0, 91, 40);
        b.delta(480).noteOn(0, 60).noteOn(0, 64).noteOn(0, 67);
        b.delta(240).pitchBend(0, 0, 64).channelPressure(0, 30).polyPressure(0, 60, 20);
        // The last event is a note-on with velocity 0, which MIDI treats as a note-off, so the
        // chord ends with both ways of releasing a key.
        b.delta(240).noteOff(0, 60).noteOff(0, 64).noteOn(0, 67, 0);
        songs.push_back(b.bytes());
    }
    {  // format 1: conductor track, two parts, drums, RPN and NRPN
        SmfBuilder b;
        b.format(1).division(96).track();
        setUp(b).text(0x02, "(c) seed").text(0x01, "text");
        // Controllers 101 and 100 choose a registered parameter and controller 6 then sets its
        // value, so the three must stay in this order.
        b.track().rqSystemOn().delta(10).control(1, 101, 0).control(1, 100, 0).control(1, 6, 2);
        b.delta(10).control(1, 99, 1).control(1, 98, 8).control(1, 6, 64);
        b.delta(200).noteOn(1, 48).delta(96).noteOff(1, 48);
        b.track().delta(200).noteOn(9, 36, 8).delta(1).noteOn(9, 36, 0).control(9, 64, 127);
        b.delta(50).control(9, 64, 0);
        songs.push_back(b.bytes());
    }
    {  // running status across a text meta, and after a SysEx
        SmfBuilder b;
        b.division(480).track();
        setUp(b).raw(hex("90 3C 64")).raw(hex("FF 01 01 41")).delta(480).raw(hex("3C 00"));
        b.sysex({0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x50, 0xF7}).raw(hex("40 40"));
        songs.push_back(b.bytes());
    }
    {  // split SysEx packets, a master volume, a 4-byte delta
        SmfBuilder b;
        b.division(480).track();
        setUp(b).sysexRaw(0xF0, {0x03}, {0x7F, 0x7F, 0x04});
        b.delta(10).sysexRaw(0xF7, {0x03}, {0x01, 0x7F, 0xF7});
        // A delta time holds 7 bits per byte, so four bytes reach at most 0x0FFFFFFF. 0x0FFFFFF0
        // lies just below that and needs all four.
        b.delta(0x0FFFFFF0).noteOn(2, 70).delta(1).noteOff(2, 70);
        songs.push_back(b.bytes());
    }
    {  // no End of Track, a chunk length past the end, padding
        SmfBuilder b;
        b.division(480).track().noteOn(0, 60).delta(10).noteOff(0, 60).noEndOfTrack();
        songs.push_back(b.bytes());
        SmfBuilder c;
        // Two tracks are built here, while the header is made to announce three.
        c.format(1).division(480).track().noteOn(0, 60).track().noteOff(0, 60);
        c.chunkLengthOverride(1, 400).trackCountOverride(3);
        songs.push_back(c.bytes());
        Bytes padded = SmfBuilder().division(480).track().noteOn(0, 61).bytes();
        // The byte is added after the builder has produced the song, so no chunk length counts it.
        padded.push_back(0x00);
        songs.push_back(padded);
    }
    return songs;
}

std::vector<std::string> seedVoiceFiles() {
    return {
        "# comment\n0\t0\t1\tGrand Piano\t1\n0\t1\t1\tVariation\t2\n",
        "127\t0\t1\tStandard Kit\t1\r\n64\t0\t5\tSFX\t4\r\n126\t0\t1\tSFX Kit\t1\r\n",
        "8\t3\t100\tAn extra bank voice that is long\t3\n0\t0\t129\tPast\t1\n",
        "-1\t300\t0\t\t\n\t\t\n#\n0 0 1 spaces 1\n",
    };
}

// Replaces an existing file, but its folder must already exist. Empty content counts as success,
// since 0 bytes written equals 0 asked for.
bool writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    return writeBytes(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vormel::settings;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    bool ok = true;
    // Returns the path even when the folder could not be made. The next call overwrites error, so
    // a failure is kept in ok, which never turns true again.
    auto folder = [&](const char* target) {
        const std::filesystem::path dir = root / target;
        std::filesystem::create_directories(dir, error);
        ok = ok && !error;
        return dir;
    };

    const std::vector<Bytes> songs = seedSongs();
    for (const char* target :
         {"check_run_fuzzer", "adjust_roundtrip_fuzzer", "reader_agreement_fuzzer"}) {
        const std::filesystem::path dir = folder(target);
        // The write stands left of && so that it still runs after an earlier failure; with ok
        // first, one failure would skip all the later files.
        for (std::size_t i = 0; i < songs.size(); ++i)
            ok = writeBytes(dir / ("seed" + std::to_string(i) + ".mid"), songs[i]) && ok;
    }

    const std::filesystem::path prefs = folder("preference_file_fuzzer");
    PreferenceRecord record = defaultPreferenceRecord("/tmp/");
    // The default record has to be written before the lines below change that same record for the
    // second file.
    ok = writePreferenceFile(record, (prefs / "default.set").string()) && ok;
    record.eventMode = 0;
    record.outputMidiText = 1;
    record.adjustMultipleNotes = 1;
    setOutputFolder(record, "/a/folder/with\nnewline/");
    ok = writePreferenceFile(record, (prefs / "changed.set").string()) && ok;
    // The length is given because the second byte is zero: without it the view would end after one
    // byte instead of five.
    ok = writeBytes(prefs / "short.set", std::string_view("\x01\x00\x0D\x0A\x02", 5)) && ok;

    const std::vector<std::string> voiceFiles = seedVoiceFiles();
    const std::filesystem::path vif = folder("voice_info_fuzzer");
    for (std::size_t i = 0; i < voiceFiles.size(); ++i)
        ok = writeBytes(vif / ("seed" + std::to_string(i) + ".vif"), voiceFiles[i]) && ok;

    if (!ok)
        std::fprintf(stderr, "make_fuzz_corpus: cannot write into %s\n", argv[1]);
    // Exit status 1 means some folder or file failed, though the rest were still tried; 2 is kept
    // for wrong arguments.
    return ok ? 0 : 1;
}
