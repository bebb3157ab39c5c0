// Debian's own tools on what the build installs and packages: the desktop
// entry and the metainfo through their validators, the packages cpack makes
// through dpkg-deb and lintian.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "packaging_support.h"

namespace vormel {
namespace {

using test::quoted;
using test::runShell;

// GTEST_SKIP returns from the enclosing function, so the macro has to stand directly in a test
// body. Failures recorded before the skip still fail the test.
#define SKIP_WITHOUT(tool, package)                                                            \
    if (!test::onPath(tool))                                                                   \
    GTEST_SKIP() << tool << " is needed for this test (scripts/setup.sh installs the package " \
                 << package << ")"

// An ordinary if and not an #if, so the test bodies are compiled in builds without the desktop
// program too.
#define SKIP_WITHOUT_GUI() \
    if (!VORMEL_WITH_GUI)  \
    GTEST_SKIP() << "the desktop program is not built (VORMEL_BUILD_APP is off)"

TEST(DesktopEntry, PassesDesktopFileValidate) {
    SKIP_WITHOUT_GUI();
    SKIP_WITHOUT("desktop-file-validate", "desktop-file-utils");
    const test::TempDir stage;
    ASSERT_EQ(test::installBuild(stage.path()), "");
    const test::CliResult r =
        runShell("desktop-file-validate " +
                 quoted(stage.file("usr/share/applications/" VORMEL_APP_ID ".desktop")));
    EXPECT_EQ(r.exitCode, 0);
    // Both streams have to be empty, so a remark that leaves the exit code at 0 fails the test as
    // well.
    EXPECT_EQ(r.out + r.err, "");
}

// The tree's check also finds the desktop entry the metainfo launches.
TEST(Metainfo, PassesAppstreamcliValidateTree) {
    SKIP_WITHOUT_GUI();
    SKIP_WITHOUT("appstreamcli", "appstream");
    const test::TempDir stage;
    ASSERT_EQ(test::installBuild(stage.path()), "");
    const test::CliResult r =
        runShell("appstreamcli validate-tree --no-net " + quoted(stage.path()));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // An exit code of 0 alone would not show that the metainfo was looked at, so the report has to
    // name it.
    EXPECT_NE(r.out.find(VORMEL_APP_ID ".metainfo.xml"), std::string::npos) << r.out;
}

// The lines of a command's stdout.
std::vector<std::string> linesOf(const std::string& text) {
    // The last newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so "./usr/bin/vormel" is not found in "./usr/bin/vormel-gui". The checks
// that keep the two programs apart rest on this.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DebianPackages, CommandLineAndDesktopProgramApartAndLintianClean) {
    if (!VORMEL_PACKAGE_CHECKS)
        GTEST_SKIP() << "the packages are built and checked from the optimised build "
                        "(build/release), not this one";
    SKIP_WITHOUT("dpkg-shlibdeps", "dpkg-dev");
    const test::TempDir out;
    // cpack runs in the build folder for its configuration, while -B sends the packages to the
    // temporary folder, where the names below are looked up.
    const test::CliResult built =
        runShell("cd " + quoted(VORMEL_BUILD_DIR) + " && " + quoted(VORMEL_CPACK) + " -G DEB -B " +
                 quoted(out.path()));
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    const std::string arch = linesOf(runShell("dpkg --print-architecture").out).at(0);
    const std::string cli = out.file("vormel_" VORMEL_VERSION "_" + arch + ".deb");
    const std::string gui = out.file("vormel-gui_" VORMEL_VERSION "_" + arch + ".deb");
    ASSERT_TRUE(std::filesystem::is_regular_file(cli)) << built.out;

    const auto field = [](const std::string& deb, const std::string& name) {
        // Asked for a single field, dpkg-deb prints its value without the name. The newline at the
        // end is cut off; with no output, find_last_not_of gives npos, and npos + 1 wraps to 0,
        // leaving an empty string.
        const std::string value = runShell("dpkg-deb -f " + quoted(deb) + " " + quoted(name)).out;
        return value.substr(0, value.find_last_not_of('\n') + 1);
    };
    const auto contents = [](const std::string& deb) {
        std::vector<std::string> paths;
        // Each line is a tar listing with mode, owner, size and date before the path, so the path
        // is taken from the first "./" on. A line without one would throw from substr.
        for (const std::string& line : linesOf(runShell("dpkg-deb -c " + quoted(deb)).out))
            paths.push_back(line.substr(line.find("./")));
        return paths;
    };
    EXPECT_EQ(field(cli, "Package"), "vormel");
    EXPECT_EQ(field(cli, "Section"), "sound");
    // From the shared libraries: the C++ runtime, and no Qt for a server.
    const std::string cliDepends = field(cli, "Depends");
    EXPECT_NE(cliDepends.find("libstdc++6"), std::string::npos) << cliDepends;
    // Looks for the letters anywhere in the list, so a dependency such as libqt6core6 fails the
    // check.
    EXPECT_EQ(cliDepends.find("qt"), std::string::npos) << cliDepends;
    const std::vector<std::string> cliFiles = contents(cli);
    for (const char* path :
         {"./usr/bin/vormel", "./usr/share/vormel/sample.vif", "./usr/share/vormel/demo.mid",
          "./usr/share/doc/vormel/copyright", "./usr/share/doc/vormel/changelog.gz",
          "./usr/share/bash-completion/completions/vormel",
          "./usr/share/zsh/vendor-completions/_vormel"})
        EXPECT_TRUE(holds(cliFiles, path)) << path;
    EXPECT_FALSE(holds(cliFiles, "./usr/bin/vormel-gui"));

    // Collects what lintian gets at the end: the command line package, and the desktop one if it
    // was built.
    std::vector<std::string> packages = {cli};
    if (VORMEL_WITH_GUI) {
        ASSERT_TRUE(std::filesystem::is_regular_file(gui)) << built.out;
        packages.push_back(gui);
        EXPECT_EQ(field(gui, "Package"), "vormel-gui");
        EXPECT_EQ(field(gui, "Section"), "sound");
        const std::string guiDepends = field(gui, "Depends");
        for (const char* library : {"libqt6widgets6", "qt6-qpa-plugins"})
            EXPECT_NE(guiDepends.find(library), std::string::npos) << guiDepends;
        const std::vector<std::string> guiFiles = contents(gui);
        for (const char* path : {"./usr/bin/vormel-gui", "./usr/share/doc/vormel-gui/copyright",
                                 "./usr/share/applications/" VORMEL_APP_ID ".desktop",
                                 "./usr/share/metainfo/" VORMEL_APP_ID ".metainfo.xml"})
            EXPECT_TRUE(holds(guiFiles, path)) << path;
        EXPECT_FALSE(holds(guiFiles, "./usr/bin/vormel"));
    }

    // Comes last so that the checks of fields and contents run without lintian too. The test then
    // counts as skipped, unless one of them has failed.
    SKIP_WITHOUT("lintian", "lintian");
    std::string debs;
    for (const std::string& deb : packages)
        debs += " " + quoted(deb);
    const test::CliResult lint = runShell("lintian --no-tag-display-limit" + debs);
    // Errors fail the check; warnings are shown.
    std::string errors;
    // Lines with other tags are passed over. Errors are gathered first, so one failure shows them
    // all.
    for (const std::string& line : linesOf(lint.out)) {
        if (line.starts_with("E: "))
            errors += line + "\n";
        else if (line.starts_with("W: "))
            std::cout << "lintian: " << line << '\n';
    }
    EXPECT_EQ(errors, "");
    // Also catches a run of lintian that fails without printing an error line.
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
}

}  // namespace
}  // namespace vormel
