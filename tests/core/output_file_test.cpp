#include "core/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace vormel
