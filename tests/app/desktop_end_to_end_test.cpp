// The desktop program as a user meets it: started on an X server of its
// own, songs opened through the File Open dialog by keyboard and dropped on
// the window from another program, the findings sorted, filtered and chosen
// with the pointer, folders checked, long runs stopped by a pointer click on
// Abort, the program left through its menu. With VORMEL_SCREENSHOT_DIR set,
// it also takes the screenshots of docs/ on the way.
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

#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "app/desktop_observer.h"
#include "app/findings_pane.h"
#include "app/main_frame.h"
#include "app/song_result.h"
#include "app/timeline_view.h"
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
    // A press at from, the pointer moved in steps to to, and a release: a drag.
    void drag(int fromX, int fromY, int toX, int toY) const {
        xdotool("mousemove --sync " + std::to_string(fromX) + " " + std::to_string(fromY));
        xdotool("mousedown 1");
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            xdotool("mousemove --sync " + std::to_string(fromX + (toX - fromX) * i / kSteps) + " " +
                    std::to_string(fromY + (toY - fromY) * i / kSteps));
            std::this_thread::sleep_for(60ms);
        }
        std::this_thread::sleep_for(200ms);
        xdotool("mouseup 1");
    }
    std::string name(const std::string& id) const { return xdotool("getwindowname " + id); }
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

// What a run of the program needs: a settings directory with the sample voice
// list and a default preference file with the error report file on, the X
// server, and the program itself started on it.
class Session {
public:
    Session() {
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(root.file("runtime"));
        ::chmod(root.file("runtime").c_str(), 0700);
        std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif",
                                   config + "/sample.vif");
        record.outputErrorFile = 1;
        settings::writePreferenceFile(record, config + "/vormeldef.set");
    }

    // Starts the server and the program; false when either did not come.
    bool start() {
        display_ = startXServer(server_, root.path());
        if (display_.empty())
            return false;
        desktop = std::make_unique<Desktop>(display_);
        program = std::make_unique<Child>(std::vector<std::string>{VORMEL_GUI_PATH}, environment(),
                                          root.path(), root.file("program.log"));
        return program->started();
    }
    std::vector<std::string> environment() const {
        return {
            "DISPLAY=" + display_,
            "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + root.file("config"),
            "HOME=" + root.path(),
            "XDG_RUNTIME_DIR=" + root.file("runtime"),
            "LSAN_OPTIONS=suppressions=" + std::string(VORMEL_SOURCE_DIR) + "/tests/app/lsan.supp"};
    }
    std::string log() const { return test::readFile(root.file("program.log")).value_or(""); }
    // The summary that every whole run's report file ends with, for a song in folder.
    std::string summary(const std::string& folder) const {
        settings::RunSettings s = settings::buildRunSettings(record);
        s.outputFolder = folder + "/";
        return settings::writeSettingsSummary(s);
    }
    // Exit through the menu's access letters; true when the program ends cleanly.
    bool exitByMenu(const std::string& mainWindow) {
        desktop->keys(mainWindow, "alt+f");
        // The menu takes the next key once it shows.
        if (!waitFor([&] { return desktop->menuShown(mainWindow); }, 10s))
            return false;
        desktop->xdotool("key x");
        return program->waitExit(20s) && WIFEXITED(program->status()) &&
               WEXITSTATUS(program->status()) == 0;
    }

    const test::TempDir root;
    const std::string config = root.file("config/vormel");
    // The output folder of the record is the songs' own: a new user's files
    // go beside each song in any case.
    settings::PreferenceRecord record = settings::defaultPreferenceRecord(root.path() + "/");
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Child> program;

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

#define SKIP_WITHOUT_X_TOOLS()                                                              \
    if (!onPath("Xvfb") || !onPath("xdotool"))                                              \
    GTEST_SKIP() << "Xvfb and xdotool are needed for this test (scripts/setup.sh installs " \
                    "packages xvfb and xdotool)"

TEST(DesktopEndToEnd, FileOpenThenAPointerClickOnAbortStopsTheRun) {
    SKIP_WITHOUT_X_TOOLS();
    Session session;
    const test::TempDir& root = session.root;
    const std::string summary = session.summary(root.path());
    const std::string demo = root.file("demo.mid");
    std::filesystem::copy_file(std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid", demo);
    const std::string big = root.file("big.mid");
    {
        const std::vector<std::uint8_t> song = bench::generateLargeSong(kLongSongEvents, 16, 1);
        ASSERT_TRUE(test::writeFile(big, std::string(song.begin(), song.end())));
    }
    ASSERT_TRUE(session.start()) << test::readFile(root.file("xvfb.log")).value_or("");
    const Desktop& desktop = *session.desktop;
    const auto log = [&] { return session.log(); };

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
        [&] { return test::readFile(root.file("demo.ERR")).value_or("").ends_with(summary); },
        20s));
    // Its report lines, as the view of the first window showed them.
    desktop.keys(mainWindow, "ctrl+2");
    desktop.screenshot("main-window.png", mainWindow);

    openSong(big);
    ASSERT_TRUE(desktop.waitWindow("Progress", true, 20s)) << log();
    const std::string progress = desktop.window("Progress");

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
    const std::string report = test::readFile(root.file("big.ERR")).value_or("");
    const std::size_t abort = report.find("\r\nABORT.....\r\n");
    ASSERT_NE(abort, std::string::npos);
    EXPECT_EQ(report.find("TIME\tCOMMAND"), 0u);
    EXPECT_EQ(report.find("TIME\tCOMMAND", 1), std::string::npos) << "a second run";
    EXPECT_NE(report.find("<OPTION setting data>", abort), std::string::npos);
    EXPECT_TRUE(report.ends_with(summary));

    EXPECT_TRUE(session.exitByMenu(mainWindow)) << log();
}

// Where the program's controls stand in its window: the same window built
// here, on the offscreen platform, at the size of the program's and showing
// the same song's findings, lays them out alike (the same fonts and style,
// 96 dots per inch on both platforms). Points are from the window's corner.
struct Layout {
    QPoint header(int column) const {
        return at(*table->horizontalHeader()->viewport(), headerAt(column));
    }
    QPoint row(int r) const {
        return at(*table->viewport(), table->visualRect(table->model()->index(r, 1)).center());
    }
    QPoint tab(app::Tab t) {
        const QTabBar& bar = *frame.tabs().tabBar();
        return at(bar, bar.tabRect(static_cast<int>(t)).center());
    }
    QPoint search() {
        const QWidget& field = *frame.findings().controls().search;
        return at(field, field.rect().center());
    }
    // A finding's marker in the timeline tab.
    QPoint marker(std::size_t finding) {
        frame.showTab(app::Tab::Timeline);
        QCoreApplication::processEvents();
        app::CTimelineView& view = *frame.timeline().view;
        const std::optional<QPoint> at = view.markerPoint(finding);
        frame.showTab(app::Tab::Findings);
        return at ? this->at(*view.viewport(), *at) : QPoint();
    }
    QPoint tableMiddle() const {
        return at(*table->viewport(), table->viewport()->rect().center());
    }

    QPoint headerAt(int column) const {
        const QHeaderView& h = *table->horizontalHeader();
        return {h.sectionViewportPosition(column) + h.sectionSize(column) / 2, h.height() / 2};
    }
    QPoint at(const QWidget& w, QPoint p) const { return w.mapTo(&frame, p); }

    app::CMainFrame frame;
    QTableView* table = frame.findings().controls().table;
};

std::unique_ptr<Layout> layoutOf(const Desktop::Geometry& window,
                                 const std::shared_ptr<app::SongResult>& song) {
    auto layout = std::make_unique<Layout>();
    layout->frame.resize(window.width, window.height);
    layout->frame.showSong(song);
    layout->frame.show();
    if (!QTest::qWaitForWindowExposed(&layout->frame))
        return nullptr;
    return layout;
}

// The song checked here as the program checks it, for its findings' rows.
std::shared_ptr<app::SongResult> checkedHere(const std::string& path,
                                             const settings::PreferenceRecord& record) {
    app::CMainFrame frame;
    app::DesktopObserver observer(frame);
    auto result = std::make_shared<app::SongResult>();
    result->path = path;
    observer.collectInto(result.get());
    settings::RunSettings s = settings::buildRunSettings(record);
    s.outputErrorFile = 0;
    result->polyphonyLimit = s.polyphonyLimit;
    result->trafficThreshold = s.dataTrafficPercent;
    auto run = core::makeCheckRun(s, observer);
    run->timeline = &result->timeline;
    run::openSong(*run, path);
    return result;
}

TEST(DesktopEndToEnd, ADroppedSongsFindingsThenAFolderRunStoppedByAbort) {
    SKIP_WITHOUT_X_TOOLS();
    Session session;
    const test::TempDir& root = session.root;
    const std::string demoSource = std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid";
    const std::string demo = root.file("demo.mid");
    std::filesystem::copy_file(demoSource, demo);
    // A folder of songs, one of them in a folder of its own, and one of long songs.
    std::filesystem::create_directories(root.file("album/live"));
    std::filesystem::copy_file(demoSource, root.file("album/first.mid"));
    std::filesystem::copy_file(demoSource, root.file("album/live/second.MID"));
    std::filesystem::create_directories(root.file("long"));
    {
        const std::vector<std::uint8_t> song = bench::generateLargeSong(kLongSongEvents, 16, 1);
        ASSERT_TRUE(
            test::writeFile(root.file("long/one.mid"), std::string(song.begin(), song.end())));
    }
    std::filesystem::create_hard_link(root.file("long/one.mid"), root.file("long/two.mid"));
    ASSERT_TRUE(session.start()) << test::readFile(root.file("xvfb.log")).value_or("");
    const Desktop& desktop = *session.desktop;
    const auto log = [&] { return session.log(); };

    ASSERT_TRUE(desktop.waitWindow("Checker Settings", true, 20s)) << log();
    const std::string mainWindow = desktop.window("Vormel Windows Application");
    ASSERT_FALSE(mainWindow.empty());
    desktop.keys(desktop.window("Checker Settings"), "Return");
    ASSERT_TRUE(desktop.waitWindow("Checker Settings", false, 10s));
    const Desktop::Geometry frame = desktop.geometry(mainWindow);
    const std::unique_ptr<Layout> layout = layoutOf(frame, checkedHere(demo, session.record));
    ASSERT_NE(layout, nullptr);
    const auto click = [&](QPoint p) { desktop.click(frame.x + p.x(), frame.y + p.y()); };

    // The demo song dragged from another program onto the findings table.
    Child source(
        {"/proc/self/exe"},
        [&] {
            std::vector<std::string> env = session.environment();
            env.push_back("VORMEL_DRAG_SOURCE=" + demo + ",1000,780");
            return env;
        }(),
        root.path(), root.file("drag.log"));
    ASSERT_TRUE(desktop.waitWindow("Drag source", true, 20s))
        << test::readFile(root.file("drag.log")).value_or("");
    const Desktop::Geometry from = desktop.geometry(desktop.window("Drag source"));
    const QPoint onTable = layout->tableMiddle();
    desktop.drag(from.x + from.width / 2, from.y + from.height / 2, frame.x + onTable.x(),
                 frame.y + onTable.y());
    ASSERT_TRUE(waitFor(
        [&] {
            return test::readFile(root.file("demo.ERR"))
                .value_or("")
                .ends_with(session.summary(root.path()));
        },
        20s))
        << log() << test::readFile(root.file("drag.log")).value_or("");
    EXPECT_TRUE(waitFor(
        [&] { return desktop.name(mainWindow) == "Vormel Windows Application - demo.mid"; }, 10s));
    desktop.screenshot("findings-table.png", mainWindow);

    // Sorted by rule with a click on its header, one chosen with a click on
    // its row: the listing shows its event.
    click(layout->header(static_cast<int>(app::FindingColumn::Rule)));
    click(layout->row(1));
    desktop.screenshot("listing.png", mainWindow);
    // The timeline marks it; a double click on another marker chooses that
    // one and opens the findings on it.
    desktop.keys(mainWindow, "ctrl+3");
    desktop.screenshot("timeline.png", mainWindow);
    const QPoint marker = layout->marker(2);
    ASSERT_NE(marker, QPoint());
    desktop.xdotool("mousemove --sync " + std::to_string(frame.x + marker.x()) + " " +
                    std::to_string(frame.y + marker.y()) + " click --repeat 2 --delay 60 1");
    std::this_thread::sleep_for(300ms);
    desktop.keys(mainWindow, "ctrl+1");  // there already, unless the double click was lost
    // A search narrows the rows; F8 chooses the first of them.
    click(layout->search());
    desktop.xdotool("type --delay 20 velocity");
    std::this_thread::sleep_for(500ms);
    desktop.keys(mainWindow, "F8");
    desktop.screenshot("findings-filtered.png", mainWindow);

    // A folder: every song below it, then the songs table.
    const auto openFolder = [&](const std::string& path) {
        desktop.keys(mainWindow, "ctrl+shift+o");
        ASSERT_TRUE(desktop.waitWindow("Open Folder", true, 10s)) << log();
        desktop.type(desktop.window("Open Folder"), path);
        desktop.keys(desktop.window("Open Folder"), "Return");
        ASSERT_TRUE(desktop.waitWindow("Open Folder", false, 10s));
    };
    openFolder(root.file("album"));
    ASSERT_TRUE(waitFor(
        [&] {
            return test::readFile(root.file("album/live/second.ERR"))
                .value_or("")
                .ends_with(session.summary(root.file("album/live")));
        },
        20s))
        << log();
    EXPECT_TRUE(test::readFile(root.file("album/first.ERR"))
                    .value_or("")
                    .ends_with(session.summary(root.file("album"))));
    desktop.screenshot("songs-table.png", mainWindow);

    // A folder of long songs, stopped in its first by a click on Abort: the
    // window names the song and its number, and the second is never checked.
    openFolder(root.file("long"));
    ASSERT_TRUE(desktop.waitWindow("Progress", true, 20s)) << log();
    const std::string progress = desktop.window("Progress");
    desktop.screenshot("progress-window.png", mainWindow);
    const Desktop::Geometry g = desktop.geometry(progress);
    ASSERT_FALSE(desktop.window("Progress").empty()) << "the run ended before the click";
    // The Abort button's centre in the folder's taller window.
    desktop.click(g.x + g.width * 280 / 315, g.y + g.height * 26 / 66);
    ASSERT_TRUE(desktop.waitWindow("Progress", false, 30s)) << "Abort did not stop the run";
    std::this_thread::sleep_for(300ms);
    const std::string report = test::readFile(root.file("long/one.ERR")).value_or("");
    EXPECT_NE(report.find("\r\nABORT.....\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root.file("long/two.ERR")));

    EXPECT_TRUE(session.exitByMenu(mainWindow)) << log();
}

}  // namespace
}  // namespace vormel
