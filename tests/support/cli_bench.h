// The command line run as the built program: a working folder (its current
// directory, where songs and outputs go), a settings folder of its own
// ($XDG_CONFIG_HOME) and what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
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

// The built program started as a child of the test, not waited for: in the
// bench's working folder, with its settings folder, its output in the
// bench's capture files. A child still running at the end is killed.
class CliProcess {
public:
    CliProcess(const CliBench& bench, const std::vector<std::string>& args) : bench_(bench) {
        // Everything the child needs is made before the fork: after it, only
        // calls that are safe in a copy of a process with threads.
        std::vector<std::string> argv = {VORMEL_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        std::string config = "XDG_CONFIG_HOME=" + bench.config.path();
        std::vector<char*> envp = {config.data(), nullptr};
        const std::string out = bench.capture.file("out"), err = bench.capture.file("err");
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        // As a shell starts a program: the signals at their default actions, none blocked.
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(bench.work.path().c_str()) != 0 || outFd < 0 || errFd < 0 ||
            ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0)
            ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ~CliProcess() {
        if (pid_ <= 0 || result_)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool signal(int number) const { return ::kill(pid_, number) == 0; }
    // Stops the program and waits until it is stopped; false when it ended first.
    bool stop() {
        if (!signal(SIGSTOP))
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WUNTRACED) != pid_)
            return false;
        if (WIFSTOPPED(status))
            return true;
        finished(status);
        return false;
    }
    bool resume() const { return signal(SIGCONT); }
    // The program's end, waited for at most limit; nothing when it runs on.
    std::optional<CliResult> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!result_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                finished(status);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result_;
    }

private:
    void finished(int status) {
        CliResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::readFile(bench_.capture.file("out")).value_or("");
        r.err = test::readFile(bench_.capture.file("err")).value_or("");
        result_ = r;
    }

    const CliBench& bench_;
    pid_t pid_ = -1;
    std::optional<CliResult> result_;
};

}  // namespace vormel::test
