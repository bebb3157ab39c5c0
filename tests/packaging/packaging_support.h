// For the tests of what the build installs: shell commands and their output,
// Debian's tools found on the PATH, the options --help lists, and the build
// folder installed into a temporary DESTDIR.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel::test {

// A command run by sh, with what it printed on stdout and stderr.
inline CliResult runShell(const std::string& command) {
    const TempDir capture;
    const std::string line = "( " + command + " ) >" + quoted(capture.file("out")) + " 2>" +
                             quoted(capture.file("err")) + " </dev/null";
    const int status = std::system(line.c_str());
    CliResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(capture.file("out")).value_or("");
    r.err = readFile(capture.file("err")).value_or("");
    return r;
}

inline bool onPath(const std::string& tool) {
    return runShell("command -v " + quoted(tool)).exitCode == 0;
}

// The names of every option the built program's --help lists ("-s",
// "--settings", ...): the entries of its Options list, each starting "  -",
// its names separated by ", ".
// The option names that open a line of option text, "-x, --xx VALUE" and
// the like: each word that starts with "-", as long as a comma joins it to
// the next.
inline void addOptionNames(const std::string& line, std::set<std::string>& names) {
    std::istringstream words(line);
    std::string word;
    while (words >> word && word.starts_with("-")) {
        const bool more = word.ends_with(",");
        names.insert(more ? word.substr(0, word.size() - 1) : word);
        if (!more)
            break;
    }
}

inline std::set<std::string> helpOptionNames() {
    std::set<std::string> names;
    std::istringstream lines(runShell(quoted(VORMEL_CLI_PATH) + " --help").out);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("  -"))
            addOptionNames(line, names);
    return names;
}

// The values --help lists for an option as ":{a,b,c}" after its value's name.
inline std::set<std::string> helpChoices(const std::string& option) {
    std::istringstream lines(runShell(quoted(VORMEL_CLI_PATH) + " --help").out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(" " + option + " ");
        const std::size_t open = line.find(":{");
        if (!line.starts_with("  -") || at == std::string::npos || open == std::string::npos)
            continue;
        std::set<std::string> choices;
        std::istringstream list(line.substr(open + 2, line.find('}', open) - open - 2));
        for (std::string choice; std::getline(list, choice, ',');)
            choices.insert(choice);
        return choices;
    }
    return {};
}

// The build installed as `make install` installs it, below destdir with the
// prefix /usr; the failure text, empty on success.
inline std::string installBuild(const std::string& destdir) {
    const CliResult r = runShell("DESTDIR=" + quoted(destdir) + " " + quoted(VORMEL_CMAKE) +
                                 " --install " + quoted(VORMEL_BUILD_DIR) + " --prefix /usr");
    return r.exitCode == 0 ? "" : r.out + r.err;
}

}  // namespace vormel::test
