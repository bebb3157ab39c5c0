// The shell completions the build makes from --help: the bash one sourced
// in a non-interactive bash and asked as bash asks it on a Tab, the zsh one
// read by zsh.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "packaging_support.h"

namespace vormel {
namespace {

using test::quoted;
using test::runShell;
using Words = std::set<std::string>;

std::string completionFile(const std::string& name) {
    return std::string(VORMEL_BUILD_DIR) + "/packaging/" + name;
}

// What the completion offers for the command line split into words as
// readline splits it (the last word is the one being completed), in dir.
Words complete(const std::vector<std::string>& words, const std::string& dir) {
    std::string array;
    for (const std::string& w : words)
        array += " " + quoted(w);
    const std::string script = "source " + quoted(completionFile("vormel.bash")) +
                               " && COMP_WORDS=(" + array +
                               ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && { _vormel; printf '%s\\n' \"${COMPREPLY[@]}\"; }";
    const test::CliResult r =
        runShell("cd " + quoted(dir) + " && bash --norc --noprofile -c " + quoted(script));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Words offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            offered.insert(line);
    }
    return offered;
}

#define SKIP_WITHOUT(tool, package)                                                            \
    if (!test::onPath(tool))                                                                   \
    GTEST_SKIP() << tool << " is needed for this test (scripts/setup.sh installs the package " \
                 << package << ")"

TEST(BashCompletion, CompletesOptionsTheirValuesAndSongs) {
    SKIP_WITHOUT("bash", "bash");
    const test::TempDir dir;
    for (const char* name :
         {"a.mid", "B.MIDI", "c.kar", "notes.txt", "voices.vif", "mine.set", "-x.mid"})
        ASSERT_TRUE(test::writeFile(dir.file(name), ""));
    std::filesystem::create_directory(dir.file("songs"));

    const Words formats = test::helpChoices("--format");
    ASSERT_TRUE(formats.contains("text") && formats.contains("json")) << formats.size();
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Words want;
    };
    const Case cases[] = {
        {"an option", {"vormel", "--for"}, {"--format"}},
        {"formats from --help", {"vormel", "--format", ""}, formats},
        {"after --format=", {"vormel", "--format", "=", "js"}, {"json"}},
        {"--fail-on", {"vormel", "--fail-on", ""}, {"error", "warning", "never"}},
        {"a pass", {"vormel", "--adjust", "a"}, {"all"}},
        {"the next pass of a list",
         {"vormel", "--adjust", "multiple-notes,control-"},
         {"multiple-notes,control-note-on", "multiple-notes,control-same-tick"}},
        {"a --set field", {"vormel", "--set", "outputF"}, {"outputFolder="}},
        {"songs, any case, and folders",
         {"vormel", ""},
         {"a.mid", "B.MIDI", "c.kar", "-x.mid", "songs"}},
        {"songs after an option", {"vormel", "-q", "a"}, {"a.mid"}},
        {"a voice list", {"vormel", "--voices", ""}, {"voices.vif", "songs"}},
        {"a preference file", {"vormel", "-s", ""}, {"mine.set", "songs"}},
        {"an output folder", {"vormel", "-o", ""}, {"songs"}},
        {"a song after --", {"vormel", "--", "-"}, {"-x.mid"}},
        {"no guess at a number", {"vormel", "-j", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(complete(c.words, dir.path()), c.want);
    }
}

TEST(BashCompletion, OffersEveryOptionOfHelp) {
    SKIP_WITHOUT("bash", "bash");
    const test::TempDir dir;
    const Words help = test::helpOptionNames();
    ASSERT_GT(help.size(), 10u);
    EXPECT_EQ(complete({"vormel", "-"}, dir.path()), help);
}

// zsh cannot be asked for completions without a terminal: the file must
// parse, and describe each option of --help in an _arguments line of its own.
TEST(ZshCompletion, ParsesAndDescribesEveryOptionOfHelp) {
    SKIP_WITHOUT("zsh", "zsh");
    const std::string file = completionFile("_vormel");
    const test::CliResult r = runShell("zsh -n " + quoted(file));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = test::readFile(file).value_or("");
    ASSERT_TRUE(text.starts_with("#compdef vormel\n"));
    for (const std::string& option : test::helpOptionNames()) {
        SCOPED_TRACE(option);
        // '(exclusions)NAME[text]' or '*NAME[text]' for one given again; NAME=
        // for a long option's value, NAME+ for a short one's.
        bool found = false;
        for (const char* before : {")", "'*"}) {
            for (const char* after : {"[", "=[", "+["})
                found = found || text.find(before + option + after) != std::string::npos;
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace vormel
