// The manual pages the build makes: vormel(1) lists the options --help
// lists and has the sections a reader looks for, and both pages render
// without a warning of man.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "packaging_support.h"

namespace vormel {
namespace {

using test::quoted;
using test::runShell;

std::string page(const std::string& name) {
    return std::string(VORMEL_BUILD_DIR) + "/packaging/" + name;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in;
// inside a helper it would end only the helper, and the test would go on without man.
#define SKIP_WITHOUT_MAN()                                                                \
    if (!test::onPath("man"))                                                             \
    GTEST_SKIP() << "man is needed for this test (scripts/setup.sh installs the package " \
                    "man-db)"

TEST(ManualPages, RenderWithoutWarnings) {
    SKIP_WITHOUT_MAN();
    std::vector<std::string> pages;
    // The build flags are tested with a plain if, so both must be defined as a value such as 0 or
    // 1 even when the feature is off.
    if (VORMEL_WITH_MANUAL)
        pages.push_back("vormel.1.gz");
    if (VORMEL_WITH_GUI)
        pages.push_back("vormel-gui.1.gz");
    if (pages.empty())
        GTEST_SKIP() << "no manual page was made: help2man was missing when the build was "
                        "configured, and the desktop program is not built";
    for (const std::string& name : pages) {
        SCOPED_TRACE(name);
        // The -l option makes man read a file by its path instead of looking a page up by name.
        const test::CliResult r = runShell("MANWIDTH=80 man --warnings -l " + quoted(page(name)));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("SEE ALSO"), std::string::npos) << r.out;
    }
}

// The rendered page's OPTIONS section: the names at the start of each entry.
std::set<std::string> pageOptionNames(const std::string& rendered) {
    std::set<std::string> names;
    std::istringstream lines(rendered);
    std::string line;
    bool inOptions = false;
    while (std::getline(lines, line)) {
        // A heading starts in the first column and switches the section on or off; blank lines
        // change nothing. Entries have exactly seven spaces before the dash, so deeper text that
        // starts with a dash is not taken for an option.
        if (!line.empty() && line[0] != ' ')
            inOptions = line == "OPTIONS";
        else if (inOptions && line.starts_with("       -"))
            test::addOptionNames(line, names);
    }
    return names;
}

TEST(ManualPages, VormelListsTheOptionsOfHelpInItsSections) {
    SKIP_WITHOUT_MAN();
    if (!VORMEL_WITH_MANUAL)
        GTEST_SKIP() << "help2man was missing when the build was configured (scripts/setup.sh "
                        "installs the package help2man)";
    // The width of 200 keeps the names of an entry on one line; addOptionNames sees a single line
    // and would miss names wrapped onto the next.
    const test::CliResult r = runShell("MANWIDTH=200 man -l " + quoted(page("vormel.1.gz")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<std::string> help = test::helpOptionNames();
    // If --help printed nothing, two empty sets could compare equal below; this bound rules that
    // out.
    ASSERT_GT(help.size(), 10u);
    EXPECT_EQ(pageOptionNames(r.out), help);

    // The sections, in this order.
    std::vector<std::string> sections;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // The page's header and footer lines also start in the first column; they carry the title
        // VORMEL(1) and are left out by it.
        if (!line.empty() && line[0] != ' ' && line.find("VORMEL(1)") == std::string::npos)
            sections.push_back(line);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                  "EXIT STATUS", "OUTPUT FILES", "ENVIRONMENT",
                                                  "FILES", "EXAMPLES", "SEE ALSO"}));
}

}  // namespace
}  // namespace vormel
