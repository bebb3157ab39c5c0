// The command line run as the built program: a working folder (its current
// directory, where songs and outputs go), a settings folder of its own
// ($XDG_CONFIG_HOME) and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_helpers.h"

namespace vormel::test {

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

class CliBench {
public:
    // shell: commands run before the program in its shell, each followed by "&&".
    CliResult run(const std::vector<std::string>& args, const std::string& shell = "") const {
        std::string command = "cd " + quoted(work.path()) + " && " + shell +
                              "env XDG_CONFIG_HOME=" + quoted(config.path()) + " " +
                              quoted(VORMEL_CLI_PATH);
        for (const std::string& a : args)
            command += " " + quoted(a);
        command += " >" + quoted(capture.file("out")) + " 2>" + quoted(capture.file("err"));
        const int status = std::system(command.c_str());
        CliResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::readFile(capture.file("out")).value_or("");
        r.err = test::readFile(capture.file("err")).value_or("");
        return r;
    }
    void song(const std::string& name, const test::Bytes& bytes) const {
        test::writeFile(work.file(name), std::string(bytes.begin(), bytes.end()));
    }
    // The settings directory the program uses by default.
    std::string configDir() const {
        std::filesystem::create_directories(config.file("vormel"));
        return config.file("vormel");
    }

    TempDir work, config, capture;
};

}  // namespace vormel::test
