// The pages of --html in a real browser: Debian's chromium, headless, with a
// profile of its own. Each page is loaded once its script has run (which
// marks the document ready) and its DOM compared with the run's findings as
// the JSON output counts them; filters are set through the address's
// fragment, as a link would set them; the network log shows what the page
// asked for. With VORMEL_SCREENSHOT_DIR set, the screenshots of docs/ are
// taken on the way. Without chromium the tests are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reports/html_text.h"
#include "song_generator.h"
#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using json = nlohmann::json;
using test::CliBench;
using test::CliResult;
using test::quoted;

namespace fs = std::filesystem;

const std::string kDemo = std::string(VORMEL_SOURCE_DIR) + "/examples/demo.mid";
const std::string kVoices = std::string(VORMEL_SOURCE_DIR) + "/data/sample.vif";

std::string browserPath() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/chromium";
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

#define REQUIRE_BROWSER()      \
    if (browserPath().empty()) \
    GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs Debian's package)"

std::string fileUrl(const std::string& path, const std::string& fragment = "") {
    return "file://" + reports::urlPath(fs::absolute(path).lexically_normal().string()) +
           (fragment.empty() ? "" : "#" + fragment);
}

// One headless browser run: a new empty profile, nothing fetched on the
// browser's own account that a switch can stop, the sandbox off only for root.
std::string browse(const std::vector<std::string>& args) {
    const test::TempDir profile, capture;
    std::string command = "timeout 120 " + quoted(browserPath()) +
                          " --headless --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --hide-scrollbars --user-data-dir=" +
                          quoted(profile.path());
    if (::geteuid() == 0)
        command += " --no-sandbox";
    for (const std::string& a : args)
        command += " " + quoted(a);
    command += " >" + quoted(capture.file("out")) + " 2>" + quoted(capture.file("err"));
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << test::readFile(capture.file("err")).value_or("");
    return test::readFile(capture.file("out")).value_or("");
}

std::string dom(const std::string& url, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = more;
    args.push_back("--dump-dom");
    args.push_back(url);
    return browse(args);
}

void screenshot(const std::string& url, const std::string& name, int width, int height) {
    const char* dir = std::getenv("VORMEL_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    browse({"--window-size=" + std::to_string(width) + "," + std::to_string(height),
            "--screenshot=" + std::string(dir) + "/" + name, url});
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<json> findingsOf(const std::string& out) {
    std::vector<json> findings;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        json object = json::parse(line, nullptr, false);
        if (!object.is_discarded() && object["type"] == "finding")
            findings.push_back(std::move(object));
    }
    return findings;
}

// The rows of the findings table as the DOM holds them: id, and whether hidden.
struct Row {
    std::string id;
    std::string rule, channel, severity;
    bool hidden = false;
};

std::vector<Row> rowsOf(const std::string& document) {
    std::vector<Row> rows;
    const std::regex row(R"re(<tr id="(f[0-9]+)"([^>]*)>)re");
    const std::regex data(R"re(data-([src])="([^"]*)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), row);
         it != std::sregex_iterator(); ++it) {
        Row r;
        r.id = (*it)[1].str();
        const std::string attributes = (*it)[2].str();
        for (auto d = std::sregex_iterator(attributes.begin(), attributes.end(), data);
             d != std::sregex_iterator(); ++d) {
            const char key = (*d)[1].str()[0];
            (key == 'r' ? r.rule : key == 'c' ? r.channel : r.severity) = (*d)[2].str();
        }
        r.hidden = attributes.find(" hidden") != std::string::npos;
        rows.push_back(r);
    }
    return rows;
}

// The findings the markers count, and the rows they link to.
struct Marks {
    std::uint64_t findings = 0;
    std::vector<std::string> rows;
};

Marks marksOf(const std::string& document) {
    Marks marks;
    const std::regex mark(R"re(<a class="mark [a-z]+" href="#(f[0-9]+)" data-count="([0-9]+)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), mark);
         it != std::sregex_iterator(); ++it) {
        marks.rows.push_back((*it)[1].str());
        marks.findings += std::stoull((*it)[2].str());
    }
    return marks;
}

// A song's page and its findings as the JSON output counts them, from one run.
struct CheckedPage {
    std::string path;
    std::vector<json> findings;
};

// The demo song and the sample voice list stand in the working folder where
// they stand in the repository, so that the page names them as the README's
// command does.
void copyDemo(const CliBench& bench) {
    fs::create_directories(bench.work.file("examples"));
    fs::create_directories(bench.work.file("data"));
    fs::copy_file(kDemo, bench.work.file("examples/demo.mid"));
    fs::copy_file(kVoices, bench.work.file("data/sample.vif"));
}

CheckedPage checkWithPage(const CliBench& bench, const std::string& song, const std::string& page) {
    copyDemo(bench);
    fs::create_directories(bench.work.file("out"));
    const CliResult r = bench.run({"--no-config", "--voices", "data/sample.vif", "--html",
                                   "--format", "json", "-o", "out", song});
    EXPECT_LE(r.exitCode, 1) << r.err;
    return {bench.work.file("out/" + page), findingsOf(r.out)};
}

void expectEveryFindingShown(const CheckedPage& page) {
    const std::string document = dom(fileUrl(page.path));
    EXPECT_NE(document.find("<html lang=\"en\" data-ready=\"yes\">"), std::string::npos);
    const std::vector<Row> rows = rowsOf(document);
    EXPECT_EQ(rows.size(), page.findings.size());
    const Marks marks = marksOf(document);
    EXPECT_EQ(marks.findings, page.findings.size());
    for (const std::string& row : marks.rows)
        EXPECT_NE(document.find("<tr id=\"" + row + "\""), std::string::npos) << row;
    // Row by row in the run's order: rule, channel and severity as JSON has them.
    for (std::size_t i = 0; i < std::min(rows.size(), page.findings.size()); ++i) {
        const json& f = page.findings[i];
        EXPECT_EQ(rows[i].rule, std::to_string(f["rule"].get<int>())) << i;
        EXPECT_EQ(rows[i].channel,
                  f["channel"].is_null() ? "0" : std::to_string(f["channel"].get<int>()))
            << i;
        EXPECT_EQ(rows[i].severity, f["severity"].get<std::string>().substr(0, 1)) << i;
        EXPECT_FALSE(rows[i].hidden) << i;
    }
}

TEST(HtmlBrowser, TheDemoSongsPageShowsEveryFindingAsARowAndOnAMarker) {
    REQUIRE_BROWSER();
    const CliBench bench;
    const CheckedPage page = checkWithPage(bench, "examples/demo.mid", "demo.html");
    ASSERT_FALSE(page.findings.empty());
    expectEveryFindingShown(page);
    screenshot(fileUrl(page.path), "html-report.png", 1280, 1480);
}

// A generated song of many channels, tempo changes and findings of many
// rules, all of them listed.
TEST(HtmlBrowser, AGeneratedSongsPageShowsEveryFindingAsARowAndOnAMarker) {
    REQUIRE_BROWSER();
    const CliBench bench;
    bench.song("generated.mid", bench::generateLargeSong(3000, 16, 7));
    const CheckedPage page = checkWithPage(bench, "generated.mid", "generated.html");
    ASSERT_GT(page.findings.size(), 300u);
    ASSERT_LE(page.findings.size(), 3000u);  // all listed: the page lists 3,000 whole
    expectEveryFindingShown(page);
}

// The filters, set as a link sets them, hide the rows they leave out and
// show the others; with scripts off every row shows and the filters do not.
TEST(HtmlBrowser, TheFiltersHideAndShowRows) {
    REQUIRE_BROWSER();
    const CliBench bench;
    const CheckedPage page = checkWithPage(bench, "examples/demo.mid", "demo.html");
    ASSERT_GE(page.findings.size(), 2u);
    const json& first = page.findings.front();
    const std::string rule = std::to_string(first["rule"].get<int>());
    const std::string channel =
        first["channel"].is_null() ? "0" : std::to_string(first["channel"].get<int>());
    const std::string severity = first["severity"].get<std::string>();
    struct Case {
        std::string fragment;
        std::function<bool(const json&)> shown;
    };
    const Case cases[] = {
        {"", [](const json&) { return true; }},
        {"rule=" + rule,
         [&](const json& f) { return std::to_string(f["rule"].get<int>()) == rule; }},
        {"channel=" + channel,
         [&](const json& f) {
             return (f["channel"].is_null() ? "0" : std::to_string(f["channel"].get<int>())) ==
                    channel;
         }},
        {"severity=" + severity, [&](const json& f) { return f["severity"] == severity; }},
        {"severity=" + std::string(severity == "error" ? "info" : "error"),
         [&](const json& f) { return f["severity"] != severity && f["severity"] != "warning"; }},
        {"rule=" + rule + "&channel=" + channel,
         [&](const json& f) {
             return std::to_string(f["rule"].get<int>()) == rule &&
                    (f["channel"].is_null() ? "0" : std::to_string(f["channel"].get<int>())) ==
                        channel;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("#" + c.fragment);
        const std::string document = dom(fileUrl(page.path, c.fragment));
        const std::vector<Row> rows = rowsOf(document);
        ASSERT_EQ(rows.size(), page.findings.size());
        std::size_t shown = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].hidden, !c.shown(page.findings[i])) << rows[i].id;
            shown += rows[i].hidden ? 0 : 1;
        }
        EXPECT_NE(document.find("<form id=\"filters\" class=\"filters\">"), std::string::npos);
        EXPECT_NE(document.find(std::to_string(shown) + " of " + std::to_string(rows.size()) +
                                " rows shown"),
                  std::string::npos);
    }
    // The page as written, which is what shows with scripts off (the browser
    // dumps no document without them): every row, and no filters that could
    // do nothing.
    const std::string plain = test::readFile(page.path).value_or("");
    EXPECT_NE(plain.find("<form id=\"filters\" class=\"filters\" hidden>"), std::string::npos);
    const std::vector<Row> rows = rowsOf(plain);
    EXPECT_EQ(rows.size(), page.findings.size());
    for (const Row& row : rows)
        EXPECT_FALSE(row.hidden) << row.id;
}

// What a page asks of the network, from the browser's own net log: the
// requests that a document started (the browser's own carry no origin).
std::vector<std::string> pageRequests(const std::string& url) {
    const test::TempDir logs;
    browse({"--log-net-log=" + logs.file("net.json"), "--net-log-capture-mode=Default",
            "--dump-dom", url});
    std::vector<std::string> urls;
    const json log =
        json::parse(test::readFile(logs.file("net.json")).value_or("{}"), nullptr, false);
    if (log.is_discarded() || !log.contains("events")) {
        ADD_FAILURE() << "no net log";
        return urls;
    }
    int startJob = -1;
    for (const auto& [name, value] : log["constants"]["logEventTypes"].items())
        if (name == "URL_REQUEST_START_JOB")
            startJob = value.get<int>();
    for (const json& event : log["events"]) {
        if (event["type"] != startJob || !event.contains("params"))
            continue;
        const json& params = event["params"];
        if (params.contains("url") && params.value("initiator", "") != "not an origin")
            urls.push_back(params["url"].get<std::string>());
    }
    return urls;
}

TEST(HtmlBrowser, APageAsksNothingOfTheNetwork) {
    REQUIRE_BROWSER();
    // The log shows a page's own request: one that asks for an image does.
    const test::TempDir dir;
    test::writeFile(dir.file("asks.html"),
                    "<!DOCTYPE html><img src=\"http://127.0.0.1:9/x.png\"><p>x</p>");
    const std::vector<std::string> asked = pageRequests(fileUrl(dir.file("asks.html")));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "http://127.0.0.1:9/x.png"), asked.end());

    const CliBench bench;
    const std::string name = "<img src=x onerror=alert(1)>.mid";
    test::SmfBuilder b;
    b.text(0x03, "\"><script>alert(1)</script><img src=\"http://127.0.0.1:9/y.png\">")
        .timeSignature(4, 2, 24, 8)
        .noteOn(0, 60, 5)
        .delta(480)
        .noteOff(0, 60);
    bench.song(name, b.bytes());
    const std::string demo = test::readFile(kDemo).value_or("");
    bench.song("demo.mid", test::Bytes(demo.begin(), demo.end()));
    fs::create_directories(bench.work.file("out"));
    const CliResult r = bench.run({"--no-config", "--html", "-o", "out", name, "demo.mid"});
    ASSERT_LE(r.exitCode, 1) << r.err;
    for (const std::string page :
         {"out/<img src=x onerror=alert(1)>.html", "out/demo.html", "out/index.html"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(fs::exists(bench.work.file(page)));
        const std::vector<std::string> requests = pageRequests(fileUrl(bench.work.file(page)));
        for (const std::string& url : requests)
            EXPECT_TRUE(url.starts_with("file://")) << url;
    }
}

// The browser shows the song's name and title as text: the page's script
// is its only script and no element comes of either.
TEST(HtmlBrowser, ShowsASongsMarkupAsText) {
    REQUIRE_BROWSER();
    const CliBench bench;
    const std::string name = "<img src=x onerror=alert(1)>.mid";
    test::SmfBuilder b;
    b.text(0x03, "\"><script>alert(1)</script>")
        .timeSignature(4, 2, 24, 8)
        .noteOn(0, 60, 5)
        .delta(480)
        .noteOff(0, 60);
    bench.song(name, b.bytes());
    ASSERT_LE(bench.run({"--no-config", "--html", name}).exitCode, 1);
    const std::string document = dom(fileUrl(bench.work.file("<img src=x onerror=alert(1)>.html")));
    EXPECT_NE(document.find("data-ready=\"yes\""), std::string::npos);
    EXPECT_EQ(occurrences(document, "<script"), 1u);
    EXPECT_EQ(occurrences(document, "<img"), 0u);
    EXPECT_NE(
        document.find("<title>&lt;img src=x onerror=alert(1)&gt;.mid · Vormel report</title>"),
        std::string::npos);
    EXPECT_NE(document.find("<td>\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</td>"),
              std::string::npos);
}

// The index of a few songs links each song's page, and it opens.
TEST(HtmlBrowser, TheIndexLinksEachSongsPage) {
    REQUIRE_BROWSER();
    const CliBench bench;
    fs::create_directories(bench.work.file("songs/live"));
    const std::string demo = test::readFile(kDemo).value_or("");
    bench.song("songs/demo.mid", test::Bytes(demo.begin(), demo.end()));
    bench.song("songs/live/generated.mid", bench::generateLargeSong(3000, 16, 7));
    bench.song("songs/live/ballad.mid", bench::generateLargeSong(800, 4, 3));
    bench.song("songs/broken.mid", test::Bytes{'M', 'T', 'h', 'd', 0, 0});
    copyDemo(bench);
    const CliResult r = bench.run(
        {"--no-config", "--voices", "data/sample.vif", "--html", "-o", "out", "-r", "songs"});
    ASSERT_EQ(r.exitCode, 2) << r.err;
    const std::string document = dom(fileUrl(bench.work.file("out/index.html")));
    EXPECT_NE(document.find("data-ready=\"yes\""), std::string::npos);
    EXPECT_EQ(occurrences(document, "<tr data-status="), 4u);
    const std::regex link(R"re(<a href="([^"#]+)">)re");
    std::size_t links = 0;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), link);
         it != std::sregex_iterator(); ++it, ++links)
        EXPECT_TRUE(fs::exists(bench.work.file("out/" + (*it)[1].str()))) << (*it)[1].str();
    EXPECT_EQ(links, 3u);
    screenshot(fileUrl(bench.work.file("out/index.html")), "html-index.png", 1280, 760);
}

}  // namespace
}  // namespace vormel
