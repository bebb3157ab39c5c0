// Runs a program as a child process and measures it as a whole: its peak
// resident memory (the kernel's maximum resident set size of the child, from
// wait4) and the bytes it wrote to standard output, read through a pipe as a
// shell pipeline would read them. For the memory benchmark and the test that
// a long command's memory stays flat.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace vormel::bench {

struct ChildPeak {
    int exitCode = -1;  // -1: not started, or ended by a signal
    long maxResidentKiB = 0;
    std::uint64_t outBytes = 0;
};

// program with args (argv[0] is program itself) in folder workDir; env holds
// NAME=VALUE entries set over this process's environment. Its standard error
// goes to /dev/null.
inline ChildPeak runChild(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, const std::vector<std::string>& env = {}) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a child of a threaded process.
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool overridden = false;
        for (const std::string& set : env)
            overridden = overridden || set.starts_with(name);
        if (!overridden)
            envStrings.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ChildPeak peak;
    int out[2];
    if (::pipe(out) != 0)
        return peak;
    const int devNull = ::open("/dev/null", O_WRONLY);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (devNull >= 0)
            ::dup2(devNull, STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(workDir.c_str()) == 0)
            ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (pid < 0) {
        ::close(out[0]);
        return peak;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            peak.outBytes += static_cast<std::uint64_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    do
        waited = ::wait4(pid, &status, 0, &usage);
    while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return peak;
    peak.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    peak.maxResidentKiB = usage.ru_maxrss;  // KiB on Linux
    return peak;
}

}  // namespace vormel::bench
