#include "core/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <string>
#include <vector>

#include "core/name_characters.h"
#include "support/run_helpers.h"

using namespace vormel::core;

namespace vormel {
namespace {

using test::readFile;

TEST(OutputFile, TakesItsNameOnlyWhenCommittedWithTheModeOfANewFile) {
    const test::TempDir dir;
    const std::string path = dir.file("SONG.TXT");
    test::writeFile(path, "earlier");
    const mode_t savedMask = ::umask(027);
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path));
        EXPECT_TRUE(file.write("new"));
        EXPECT_TRUE(file.finish());
        EXPECT_EQ(readFile(path), "earlier");
        const std::vector<std::string> names = dir.names();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(names[0].starts_with(".SONG.TXT.")) << names[0];
        EXPECT_EQ(file.temporaryPath(), dir.file(names[0]));

        EXPECT_TRUE(file.commit());
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG.TXT"});
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    ::umask(savedMask);
    {
        OutputFile dropped;  // never committed: the run that wrote it failed
        ASSERT_TRUE(dropped.open(path));
        dropped.write("lost");
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SONG.TXT"});
}

std::string repeated(std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

// ".NAME.xxxxxx" is 8 bytes longer than the output's name: a name near the
// folder's limit keeps as much of itself as fits, cut between characters.
// A line's pieces and its CR LF land as written one by one, whether the
// line fits the block, ends at its edge or crosses it.
TEST(OutputFile, LinesOfPiecesCrossTheBlockEdgeWhole) {
    const test::TempDir dir;
    const std::string path = dir.file("SONG.ERR");
    OutputFile file;
    ASSERT_TRUE(file.open(path));
    std::string expected;
    const std::string filler(OutputFile::kBlockSize - 7, 'x');
    EXPECT_TRUE(file.write(filler));
    expected += filler;
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3000}}) {
        const std::string text(n, 'a'), message = "<ERROR> m";
        EXPECT_TRUE(file.writeLine(text, "\t\t", message));
        EXPECT_TRUE(file.writeLine(std::string_view{}));  // no bytes to copy from
        expected += text + "\t\t" + message + "\r\n\r\n";
    }
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(path), expected);
}

TEST(OutputFile, ALongNameGetsATemporaryThatFitsItsFolder) {
    struct Case {
        const char* name;
        std::string output;
        std::string kept;  // the part of the output's name in its temporary's
    };
    const std::string kana = "\xE3\x81\x82";  // three bytes
    const Case cases[] = {
        {"short", "SONG.TXT", "SONG.TXT"},
        {"the longest that fits whole", repeated("a", 243) + ".TXT", repeated("a", 243) + ".TXT"},
        {"255 bytes", repeated("b", 251) + ".TXT", repeated("b", 247)},
        // Cut at 247 bytes would split the 83rd character.
        {"cut inside a character", repeated(kana, 84) + "a.T", repeated(kana, 82)},
    };
    const test::TempDir dir;
    if (::pathconf(dir.path().c_str(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "the test folder's file system does not take names of 255 bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.output);
        OutputFile first, second;
        ASSERT_TRUE(first.open(path)) << first.failureText();
        ASSERT_TRUE(second.open(path)) << second.failureText();
        // Both in the output's folder, hidden, and apart though they keep the same part.
        EXPECT_NE(first.temporaryPath(), second.temporaryPath());
        for (const OutputFile* file : {&first, &second}) {
            const std::string name = file->temporaryPath().substr(dir.folder().size());
            EXPECT_EQ(name.size(), c.kept.size() + 8);
            EXPECT_TRUE(name.starts_with("." + c.kept + ".")) << name;
            EXPECT_TRUE(isValidUtf8(name));
        }
        EXPECT_TRUE(first.write("whole"));
        EXPECT_TRUE(first.commit());
        second.discard();
        EXPECT_EQ(dir.names(), std::vector<std::string>{c.output});
        EXPECT_EQ(readFile(path), "whole");
        std::filesystem::remove(path);
    }
    // A name the folder cannot take fails at once, not at the rename after the run.
    OutputFile tooLong;
    const std::string name = repeated("c", 252) + ".TXT";
    EXPECT_FALSE(tooLong.open(dir.file(name)));
    EXPECT_EQ(tooLong.error(), ENAMETOOLONG);
    EXPECT_EQ(tooLong.failureText(), "Cannot create " + dir.file(name) + ": File name too long");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vormel
