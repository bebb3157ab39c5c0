/*
 * Exercises the preference file from raw bytes up to program start. A record is 408 bytes in
 * memory; on disk each byte 0A is written as 0D 0A, and reading turns the pair back, so file and
 * record lengths can differ. Tests write a record or hand-made bytes into a temporary directory,
 * read them back over a record of defaults and compare. The later ones check that failed reads and
 * writes leave the old data alone, and that loading a file also replaces the default one.
 */
#include "settings/preference_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace vormel::settings;

namespace vormel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class PreferenceFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer.
        std::string pattern = (fs::temp_directory_path() / "vormel-pref-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The closing slash lets tests append file names directly.
        dir = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir;
};

// Opened in binary so that the 0D 0A pairs under test reach the comparison untouched.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Compares raw memory, so bytes of the output folder field behind its text count as well.
bool sameRecord(const PreferenceRecord& a, const PreferenceRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// With no default file present, createSettings writes one. Two default values are 10, each adding
// a byte: 408 + 2 = 410.
TEST_F(PreferenceFile, FreshStartWritesTheDefaultsAs410Bytes) {
    const ProgramSettings s = createSettings(dir);
    EXPECT_EQ(s.defaultPreferencePath, dir + "vormeldef.set");
    EXPECT_TRUE(sameRecord(s.record, defaultPreferenceRecord(dir)));
    EXPECT_EQ(s.run.outputFolder, dir);
    EXPECT_EQ(s.run.errorControl, 128 + 50);

    const Bytes file = readBytes(s.defaultPreferencePath);
    ASSERT_EQ(file.size(), 410u);
    // Little-endian words from dataTrafficPercent on; each 10 spelled 0D 0A.
    const Bytes want = {0x50, 0x00, 0x20, 0x00, 0x0D, 0x0A, 0x00, 0x32,
                        0x00, 0x01, 0x00, 0x0D, 0x0A, 0x00, 0x01, 0x00};
    // No byte before this point needed translating, so file offset 348 is also the record offset.
    // The 16 file bytes hold seven words: 80, 32, 10, 50, 1, 10, 1.
    EXPECT_EQ(Bytes(file.begin() + 348, file.begin() + 364), want);
    // The write goes through a .tmp file beside the target, which must be gone after success.
    EXPECT_FALSE(fs::exists(s.defaultPreferencePath + ".tmp"));
}

TEST_F(PreferenceFile, DirectoryWithoutSlashGetsOne) {
    const ProgramSettings s = createSettings(dir.substr(0, dir.size() - 1));
    EXPECT_EQ(s.run.outputFolder, dir);
    EXPECT_EQ(s.defaultPreferencePath, dir + "vormeldef.set");
}

// The stored record wins over the defaults as a whole, output folder included, even though
// createSettings was given another directory.
TEST_F(PreferenceFile, StartUpReadsTheDefaultFileOverTheDefaults) {
    PreferenceRecord stored = defaultPreferenceRecord("/elsewhere/");
    stored.eventMode = 2;
    stored.polyphonyLimit = 26;  // 0x1A is data, not an end of file
    ASSERT_TRUE(writePreferenceFile(stored, dir + "vormeldef.set"));

    const ProgramSettings s = createSettings(dir);
    EXPECT_TRUE(sameRecord(s.record, stored));
    EXPECT_EQ(s.run.runMode, RunMode::Custom);
    EXPECT_EQ(s.run.polyphonyLimit, 26);
    EXPECT_EQ(s.run.outputFolder, "/elsewhere/");
}

// On disk, measureTo becomes 0D 0D 0A. The reader must keep the first 0D, since another 0D follows
// it, and turn the remaining pair into 0A.
TEST_F(PreferenceFile, AwkwardBytesRoundTrip) {
    PreferenceRecord r = defaultPreferenceRecord("a\r\nb\nc\r\x1a/");
    r.eventMode = -2;
    r.measureTo = 0x0A0D;  // bytes 0D 0A: the 0D must not swallow the translation
    r.reportInAllCases = 0x0D0D;
    ASSERT_TRUE(writePreferenceFile(r, dir + "x.set"));
    const Bytes file = readBytes(dir + "x.set");
    // eventMode comes first in the record; -2 is FE FF, low byte first.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 2), (Bytes{0xFE, 0xFF}));

    // Starts from different values, so that equality can only come from the file.
    PreferenceRecord back = defaultPreferenceRecord("/");
    ASSERT_TRUE(readPreferenceFile(back, dir + "x.set"));
    EXPECT_TRUE(sameRecord(back, r));
}

TEST_F(PreferenceFile, ShortAndOddFilesFillOnlyWhatTheyHold) {
    struct Case {
        const char* name;
        Bytes file;
        std::int16_t eventMode, firstSwitch;
    };
    // Reading overlays the decoded bytes on the defaults, where eventMode and the switches are 1.
    // The first file decodes to 0D 00 0D 0A, giving 0x000D and 0x0A0D. A single 0D replaces just
    // the low byte of eventMode; its high byte stays 0. An empty file is a successful read that
    // changes nothing.
    const Case cases[] = {
        {"lone 0D kept", {0x0D, 0x00, 0x0D, 0x0D, 0x0A}, 0x000D, 0x0A0D},
        {"0D at the end kept", {0x0D}, 0x000D, 1},
        {"pair read as 0A", {0x0D, 0x0A, 0x01, 0x1A, 0x00}, 0x010A, 0x001A},
        {"empty file", {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir + "x.set", c.file);
        PreferenceRecord r = defaultPreferenceRecord("/");
        ASSERT_TRUE(readPreferenceFile(r, dir + "x.set"));
        EXPECT_EQ(r.eventMode, c.eventMode);
        EXPECT_EQ(r.checkSwitches[0], c.firstSwitch);
        // No case holds more than four decoded bytes, so the second switch keeps its default.
        EXPECT_EQ(r.checkSwitches[1], 1);
    }
}

TEST_F(PreferenceFile, An84ByteFileStopsBeforeTheOutputFolder) {
    PreferenceRecord other = defaultPreferenceRecord("/other/");
    other.eventMode = 0;
    other.outputInfoFile = 1;
    other.polyphonyLimit = 64;
    ASSERT_TRUE(writePreferenceFile(other, dir + "full.set"));
    Bytes file = readBytes(dir + "full.set");
    // Nothing in the first 84 bytes is translated here, so the cut falls at record offset 84 too.
    file.resize(84);
    writeBytes(dir + "x.set", file);

    const PreferenceRecord before = defaultPreferenceRecord("/mine/");
    PreferenceRecord r = before;
    ASSERT_TRUE(readPreferenceFile(r, dir + "x.set"));
    EXPECT_EQ(r.eventMode, 0);
    EXPECT_EQ(r.outputInfoFile, 1);
    // Everything from the output folder on must be unchanged, including polyphonyLimit, which was
    // 64 in the full file.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&r) + 84,
                          reinterpret_cast<const char*>(&before) + 84, 408 - 84),
              0);
}

// The reader stops once the record's 408 bytes are filled, however much follows.
TEST_F(PreferenceFile, BytesAfterTheRecordAreIgnored) {
    PreferenceRecord other = defaultPreferenceRecord("/other/");
    other.reportInAllCases = 0x0A0D;
    ASSERT_TRUE(writePreferenceFile(other, dir + "x.set"));
    Bytes file = readBytes(dir + "x.set");
    file.insert(file.end(), 2000, 0x0A);
    writeBytes(dir + "x.set", file);

    PreferenceRecord r = defaultPreferenceRecord("/");
    ASSERT_TRUE(readPreferenceFile(r, dir + "x.set"));
    EXPECT_TRUE(sameRecord(r, other));
}

TEST_F(PreferenceFile, UnreadablePathsLeaveTheRecordUntouched) {
    const PreferenceRecord before = defaultPreferenceRecord("/");
    // The second path is the directory itself, which exists but can't be read as a file.
    for (const std::string& path : {dir + "missing.set", dir}) {
        SCOPED_TRACE(path);
        PreferenceRecord r = before;
        EXPECT_FALSE(readPreferenceFile(r, path));
        EXPECT_TRUE(sameRecord(r, before));
    }
}

TEST_F(PreferenceFile, AFailedWriteLeavesTheOldFileWhole) {
    const std::string path = dir + "vormeldef.set";
    ASSERT_TRUE(writePreferenceFile(defaultPreferenceRecord("/old/"), path));
    const Bytes old = readBytes(path);
    // A directory occupies the .tmp name, so the write fails before the target is touched.
    fs::create_directory(path + ".tmp");  // the file beside the target cannot be made

    PreferenceRecord changed = defaultPreferenceRecord("/new/");
    EXPECT_FALSE(writePreferenceFile(changed, path));
    EXPECT_EQ(readBytes(path), old);
    // applySettings ignores the failure and still rebuilds the run settings.
    EXPECT_EQ(applySettings(changed, path).outputFolder, "/new/");
    // Missing parent directories are not created.
    EXPECT_FALSE(writePreferenceFile(changed, dir + "no/such/dir.set"));
}

// A load does three things: it fills the live record, returns the rebuilt run settings and writes
// the record to the default path, so the next start picks up the same choice. The default file
// doesn't exist beforehand, so its bytes can only come from the load.
TEST_F(PreferenceFile, LoadAppliesAndRewritesTheDefaultFile) {
    const std::string defaultPath = dir + "vormeldef.set";
    PreferenceRecord chosen = defaultPreferenceRecord("/chosen/");
    chosen.eventMode = 0;
    ASSERT_TRUE(savePreferenceFile(chosen, dir + "chosen.set"));

    PreferenceRecord live = defaultPreferenceRecord(dir);
    const std::optional<RunSettings> run =
        loadPreferenceFile(live, dir + "chosen.set", defaultPath);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->runMode, RunMode::AdjustOnly);
    EXPECT_TRUE(sameRecord(live, chosen));
    EXPECT_EQ(readBytes(defaultPath), readBytes(dir + "chosen.set"));
}

TEST_F(PreferenceFile, LoadOfAMissingFileChangesNothing) {
    const std::string defaultPath = dir + "vormeldef.set";
    const PreferenceRecord before = defaultPreferenceRecord(dir);
    PreferenceRecord live = before;
    EXPECT_FALSE(loadPreferenceFile(live, dir + "missing.set", defaultPath).has_value());
    EXPECT_TRUE(sameRecord(live, before));
    // The default file is written only after a successful read.
    EXPECT_FALSE(fs::exists(defaultPath));
}

}  // namespace
}  // namespace vormel
