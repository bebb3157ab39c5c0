// Songs written by another program: the listing gives their events in walk
// order, and the repaired copy keeps every event but the repairs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/run_helpers.h"

namespace vormel {
namespace {

using test::TempDir;

const std::string kData = std::string(VORMEL_SOURCE_DIR) + "/tests/data/";

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The program's stdout; the exit status goes to status.
std::string run(const std::string& arguments, int& status) {
    std::string out;
    std::FILE* pipe =
        ::popen((quoted(VORMEL_CLI_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    status = ::pclose(pipe);
    return out;
}

TEST(OtherSources, ListingAndRepairedCopyMatchTheirExpectations) {
    for (const char* name : {"csvmidi_format0", "csvmidi_format1"}) {
        SCOPED_TRACE(name);
        int status = 0;
        EXPECT_EQ(run("--events " + quoted(kData + name + ".mid"), status),
                  test::readFile(kData + name + ".events").value_or("missing"));
        EXPECT_EQ(status, 0);

        const TempDir dir;
        const std::string song = dir.file(std::string(name) + ".mid");
        std::filesystem::copy_file(kData + name + ".mid", song);
        run("--no-config --adjust-only --adjust all -o " + quoted(dir.path()) + " " + quoted(song),
            status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(run("--events " + quoted(dir.file(std::string(name) + "$.mid")), status),
                  test::readFile(kData + name + ".adjusted.events").value_or("missing"));
        EXPECT_EQ(test::readFile(song), test::readFile(kData + name + ".mid"));
    }
}

}  // namespace
}  // namespace vormel
