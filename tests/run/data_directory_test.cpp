// The data folder found from the program's own place: the built command
// line copied into a tree of its own, as an install lays it out, and the
// note for a missing voice list it then gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

namespace fs = std::filesystem;

const std::string kNote =
    "vormel: note: no voice info file (*.vif) in CONFIG, so the timbre check and the voices' "
    "element counts in polyphony are left out; put one there or name one with --voices FILE";

// The program's note on stderr for a song, run as program in a settings
// directory without a voice list.
std::string noteOf(const std::string& program, const test::TempDir& root) {
    test::CliBench bench;
    bench.song("SONG.MID", test::cleanSong());
    const std::string command = "cd " + test::quoted(bench.work.path()) +
                                " && env XDG_CONFIG_HOME=" + test::quoted(bench.config.path()) +
                                " " + test::quoted(program) + " SONG.MID >/dev/null 2>" +
                                test::quoted(root.file("err"));
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string note = test::readFile(root.file("err")).value_or("");
    const std::string config = bench.config.path() + "/vormel/";
    if (const std::size_t at = note.find(config); at != std::string::npos)
        note.replace(at, config.size(), "CONFIG");
    return note;
}

TEST(InstalledDataDirectory, TheNoteNamesTheSampleListBesideTheProgram) {
    const test::TempDir root;
    const std::string program = root.file("usr/bin/vormel");
    fs::create_directories(root.file("usr/bin"));
    fs::copy_file(VORMEL_CLI_PATH, program);
    fs::permissions(program, fs::perms::owner_all);

    // No data folder beside it (the build folder's case): the plain note.
    EXPECT_EQ(noteOf(program, root), kNote + "\n");
    // A data folder without the sample list.
    fs::create_directories(root.file("usr/share/vormel"));
    EXPECT_EQ(noteOf(program, root), kNote + "\n");

    ASSERT_TRUE(test::writeFile(root.file("usr/share/vormel/sample.vif"), ""));
    EXPECT_EQ(noteOf(program, root),
              kNote + " (a sample: " + root.file("usr/share/vormel/sample.vif") + ")\n");

    // Nothing of the place is built in: the tree may move, and a link to the
    // program from another folder leads to the tree the program is in.
    fs::rename(root.file("usr"), root.file("opt"));
    fs::create_directories(root.file("bin"));
    fs::create_symlink(root.file("opt/bin/vormel"), root.file("bin/vormel"));
    for (const std::string& started : {root.file("opt/bin/vormel"), root.file("bin/vormel")}) {
        SCOPED_TRACE(started);
        EXPECT_EQ(noteOf(started, root),
                  kNote + " (a sample: " + root.file("opt/share/vormel/sample.vif") + ")\n");
    }
}

}  // namespace
}  // namespace vormel
