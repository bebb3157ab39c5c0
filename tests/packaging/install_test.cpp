// The build installed into a temporary DESTDIR, as `make install` installs
// it: every file in its place, and the installed command line working from
// there on its own data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "packaging_support.h"

namespace vormel {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::runShell;

TEST(InstalledTree, HoldsEveryFileInItsPlace) {
    const test::TempDir stage;
    ASSERT_EQ(test::installBuild(stage.path()), "");
    std::vector<std::string> files = {
        "usr/bin/vormel",
        "usr/share/vormel/sample.vif",
        "usr/share/vormel/demo.mid",
        "usr/share/doc/vormel/README.md",
        "usr/share/doc/vormel/json.md",
        "usr/share/doc/vormel/copyright",
        "usr/share/bash-completion/completions/vormel",
        "usr/share/zsh/vendor-completions/_vormel",
    };
    if (VORMEL_WITH_MANUAL)
        files.push_back("usr/share/man/man1/vormel.1.gz");
    if (VORMEL_WITH_GUI) {
        const std::string id = VORMEL_APP_ID;
        files.insert(files.end(), {"usr/bin/vormel-gui", "usr/share/man/man1/vormel-gui.1.gz",
                                   "usr/share/applications/" + id + ".desktop",
                                   "usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
                                   "usr/share/metainfo/" + id + ".metainfo.xml"});
    }
    for (const std::string& file : files)
        EXPECT_TRUE(fs::is_regular_file(stage.file(file))) << file;
    // The programs run; the package's own files stay out of a plain install.
    EXPECT_EQ(fs::status(stage.file("usr/bin/vormel")).permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(stage.file("usr/share/doc/vormel/changelog.gz")));
}

// The note for a missing voice list names the sample list of the tree the
// program runs from; a second run with it checks the demo song as the build
// folder's program checks the source's copy.
TEST(InstalledTree, RunsTheDemoSongWithItsOwnDataFiles) {
    const test::TempDir root;
    ASSERT_EQ(test::installBuild(root.file("stage")), "");
    fs::create_directories(root.file("config"));
    const std::string env = "cd " + quoted(root.path()) +
                            " && env XDG_CONFIG_HOME=" + quoted(root.file("config")) + " ";
    const std::string reference =
        runShell(quoted(VORMEL_CLI_PATH) + " --no-config --voices " +
                 quoted(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif") + " " +
                 quoted(std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid"))
            .out;
    ASSERT_NE(reference, "");

    const std::string program = root.file("stage/usr/bin/vormel");
    const std::string data = root.file("stage/usr/share/vormel/");
    const test::CliResult bare = runShell(env + quoted(program) + " " + quoted(data + "demo.mid"));
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_TRUE(bare.out.starts_with("[Info.] SMF Format = 1")) << bare.out;
    EXPECT_TRUE(bare.err.ends_with(" (a sample: " + data + "sample.vif)\n")) << bare.err;

    const test::CliResult sampled =
        runShell(env + quoted(program) + " --voices " + quoted(data + "sample.vif") + " " +
                 quoted(data + "demo.mid"));
    EXPECT_EQ(sampled.exitCode, 0) << sampled.err;
    EXPECT_EQ(sampled.err, "");
    EXPECT_EQ(sampled.out, reference);
}

TEST(InstalledTree, VersionNamesTheVersionAndCommit) {
    const test::TempDir stage;
    ASSERT_EQ(test::installBuild(stage.path()), "");
    const test::CliResult r = runShell(quoted(stage.file("usr/bin/vormel")) + " --version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("vormel ") + VORMEL_VERSION + " (commit " + VORMEL_COMMIT + ")\n");
    EXPECT_TRUE(std::regex_match(VORMEL_COMMIT, std::regex("[0-9a-f]{7,40}|unknown")))
        << VORMEL_COMMIT;
    // Built from a git checkout, the commit is one of its history.
    const std::string git = "git -C " + quoted(VORMEL_SOURCE_DIR) + " ";
    if (test::onPath("git") && runShell(git + "rev-parse --git-dir").exitCode == 0) {
        EXPECT_EQ(runShell(git + "cat-file -e " + quoted(std::string(VORMEL_COMMIT) + "^{commit}"))
                      .exitCode,
                  0)
            << VORMEL_COMMIT;
    }
}

}  // namespace
}  // namespace vormel
