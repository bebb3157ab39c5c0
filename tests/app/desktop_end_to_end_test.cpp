// The desktop program as a user meets it: started on an X server of its
// own, songs opened through the File Open dialog by keyboard, a large one's
// run stopped by a pointer click on Abort, the program left through its
// menu. With VORMEL_SCREENSHOT_DIR set, it also takes the screenshots of
// docs/ on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "settings/preference_file.h"
#include "settings/settings_summary.h"
#include "song_generator.h"
#include "support/run_helpers.h"

extern char** environ;

namespace vormel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A song still being checked when the click comes: seconds of checking,
// where finding the window and clicking take a fraction of one. Unoptimised
// and sanitized, checking (and making the song) is some twenty times slower.
#ifdef NDEBUG
constexpr std::size_t kLongSongEvents = 16000000;
#else
constexpr std::size_t kLongSongEvents = 2000000;
#endif

bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, colon - start) + "/" + tool;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

// A child process, ended (SIGTERM, then SIGKILL) when it has not exited by
// the end of the test.
class Child {
public:
    // The program with extra variables over this environment, in dir, its
    // output in logPath; keepFd stays open in it.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::string& dir, const std::string& logPath, int keepFd = -1) {
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool overridden = false;
            for (const std::string& x : extraEnv)
                overridden = overridden || x.starts_with(name + "=");
            if (!overridden)
                env.push_back(entry);
        }
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            if (keepFd >= 0)
                ::fcntl(keepFd, F_SETFD, 0);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (log >= 0)
            ::close(log);
    }
    ~Child() {
        if (pid_ <= 0 || exited_)
            return;
        ::kill(pid_, SIGTERM);
        if (!waitExit(3s)) {
            ::kill(pid_, SIGKILL);
            waitExit(3s);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True once the process has exited within the time; status is then its wait status.
    bool waitExit(Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!exited_ && Clock::now() < end) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_)
                exited_ = true;
            else
                std::this_thread::sleep_for(20ms);
        }
        return exited_;
    }
    int status() const { return status_; }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// A shell command's standard output, without its last line end.
std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool waitFor(const std::function<bool()>& condition, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(40ms);
    }
    return condition();
}

class Desktop {
public:
    explicit Desktop(const std::string& display) : display_(display) {}

    std::string xdotool(const std::string& arguments) const {
        return output("DISPLAY=" + display_ + " xdotool " + arguments);
    }
    // The visible window of this exact title; empty when there is none.
    std::string window(const std::string& title) const {
        const std::string ids = xdotool("search --onlyvisible --name '^" + title + "$'");
        return ids.substr(0, ids.find('\n'));
    }
    // A visible window of the program other than the main window: an open menu.
    bool menuShown(const std::string& mainWindow) const {
        const std::string ids = xdotool("search --onlyvisible --classname vormel-gui");
        for (std::size_t start = 0; start < ids.size();) {
            const std::size_t end = std::min(ids.find('\n', start), ids.size());
            if (ids.substr(start, end - start) != mainWindow)
                return true;
            start = end + 1;
        }
        return false;
    }
    bool waitWindow(const std::string& title, bool shown, Clock::duration limit) const {
        return waitFor([&] { return window(title).empty() != shown; }, limit);
    }
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometry(const std::string& id) const {
        Geometry g;
        const std::string shell = xdotool("getwindowgeometry --shell " + id);
        std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y,
                    &g.width, &g.height);
        return g;
    }
    // Keys to a window: it takes the keyboard focus first (no window manager gives it).
    void keys(const std::string& id, const std::string& keys) const {
        xdotool("windowfocus --sync " + id);
        xdotool("key --delay 30 " + keys);
    }
    void type(const std::string& id, const std::string& text) const {
        xdotool("windowfocus --sync " + id);
        xdotool("type --delay 5 '" + text + "'");
    }
    void click(int x, int y) const {
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // The screen within the main window, when screenshots are asked for.
    void screenshot(const std::string& name, const std::string& mainWindow) const {
        const char* dir = std::getenv("VORMEL_SCREENSHOT_DIR");
        if (dir == nullptr || *dir == '\0')
            return;
        std::this_thread::sleep_for(400ms);  // the window's texts painted
        const Geometry g = geometry(mainWindow);
        output("DISPLAY=" + display_ + " import -window root -crop " + std::to_string(g.width) +
               "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
               std::to_string(g.y) + " +repage '" + dir + "/" + name + "'");
    }

private:
    std::string display_;
};

// Xvfb on a display it picks itself, which it names on a pipe once ready.
std::string startXServer(std::unique_ptr<Child>& server, const std::string& dir) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "";
    server = std::make_unique<Child>(
        std::vector<std::string>{output("command -v Xvfb"), "-displayfd", std::to_string(fds[1]),
                                 "-screen", "0", "1280x900x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, dir, dir + "/xvfb.log", fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (::poll(&ready, 1, 10000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

TEST(DesktopEndToEnd, FileOpenThenAPointerClickOnAbortStopsTheRun) {
    if (!onPath("Xvfb") || !onPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed for this test (scripts/setup.sh installs "
                        "packages xvfb and xdotool)";

    const test::TempDir root;
    const std::string config = root.file("config/vormel");
    const std::string out = root.file("out");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(root.file("runtime"));
    ::chmod(root.file("runtime").c_str(), 0700);
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                               config + "/sample.vif");
    settings::PreferenceRecord record = settings::defaultPreferenceRecord(out + "/");
    record.outputErrorFile = 1;
    ASSERT_TRUE(settings::writePreferenceFile(record, config + "/vormeldef.set"));
    // Every finished run's report file ends with the summary of these settings.
    const std::string summary = settings::writeSettingsSummary(settings::buildRunSettings(record));
    const std::string demo = root.file("demo.mid");
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid", demo);
    const std::string big = root.file("big.mid");
    {
        const std::vector<std::uint8_t> song = bench::generateLargeSong(kLongSongEvents, 16, 1);
        ASSERT_TRUE(test::writeFile(big, std::string(song.begin(), song.end())));
    }

    std::unique_ptr<Child> server;
    const std::string display = startXServer(server, root.path());
    ASSERT_FALSE(display.empty()) << test::readFile(root.file("xvfb.log")).value_or("");
    const Desktop desktop(display);
    Child program(
        {VORMEL_GUI_PATH},
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + root.file("config"),
         "HOME=" + root.path(), "XDG_RUNTIME_DIR=" + root.file("runtime"),
         "LSAN_OPTIONS=suppressions=" + std::string(VORMEL_SOURCE_DIR) + "/tests/app/lsan.supp"},
        root.path(), root.file("program.log"));
    ASSERT_TRUE(program.started());
    const auto log = [&] { return test::readFile(root.file("program.log")).value_or(""); };

    // Start-up ends in Checker Settings over the main window; Return is its OK.
    ASSERT_TRUE(desktop.waitWindow("Checker Settings", true, 20s)) << log();
    const std::string mainWindow = desktop.window("Vormel Windows Application");
    ASSERT_FALSE(mainWindow.empty());
    desktop.screenshot("checker-settings.png", mainWindow);
    desktop.keys(desktop.window("Checker Settings"), "Return");
    ASSERT_TRUE(desktop.waitWindow("Checker Settings", false, 10s));

    const auto openSong = [&](const std::string& path) {
        desktop.keys(mainWindow, "ctrl+o");
        ASSERT_TRUE(desktop.waitWindow("Open", true, 10s)) << log();
        desktop.type(desktop.window("Open"), path);
        desktop.keys(desktop.window("Open"), "Return");
        ASSERT_TRUE(desktop.waitWindow("Open", false, 10s));
    };

    // A whole run first: its report file closes with the settings summary.
    openSong(demo);
    ASSERT_TRUE(waitFor(
        [&] { return test::readFile(out + "/demo.ERR").value_or("").ends_with(summary); }, 20s));
    desktop.screenshot("main-window.png", mainWindow);

    openSong(big);
    ASSERT_TRUE(desktop.waitWindow("Progress", true, 20s)) << log();
    const std::string progress = desktop.window("Progress");
    desktop.screenshot("progress-window.png", mainWindow);

    // Other commands meanwhile: the shortcut of File Open (to the window that
    // has the keyboard, the progress window) and a click on the File menu.
    const Desktop::Geometry frame = desktop.geometry(mainWindow);
    desktop.xdotool("key ctrl+o");
    desktop.click(frame.x + 20, frame.y + 8);

    // The Abort button's centre, from its place in the window's layout.
    const Desktop::Geometry g = desktop.geometry(progress);
    ASSERT_FALSE(desktop.window("Progress").empty()) << "the run ended before the click";
    desktop.click(g.x + g.width * 280 / 315, g.y + g.height * 26 / 52);
    ASSERT_TRUE(desktop.waitWindow("Progress", false, 30s)) << "Abort did not stop the run";

    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(desktop.window("Open").empty()) << "a command started during the run";
    const std::string report = test::readFile(out + "/big.ERR").value_or("");
    const std::size_t abort = report.find("\r\nABORT.....\r\n");
    ASSERT_NE(abort, std::string::npos);
    EXPECT_EQ(report.find("TIME\tCOMMAND"), 0u);
    EXPECT_EQ(report.find("TIME\tCOMMAND", 1), std::string::npos) << "a second run";
    EXPECT_NE(report.find("<OPTION setting data>", abort), std::string::npos);
    EXPECT_TRUE(report.ends_with(summary));

    // Exit through the menu's access letters; the program ends cleanly.
    desktop.keys(mainWindow, "alt+f");
    // The menu takes the next key once it shows.
    ASSERT_TRUE(waitFor([&] { return desktop.menuShown(mainWindow); }, 10s));
    desktop.xdotool("key x");
    ASSERT_TRUE(program.waitExit(20s)) << log();
    EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == 0) << log();
}

}  // namespace
}  // namespace vormel
