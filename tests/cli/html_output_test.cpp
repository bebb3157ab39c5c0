// The pages of --html through the built program: each song's page among its
// outputs, the index of a catalogue, the clashes either can meet, and texts
// that would be markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_bench.h"
#include "support/run_helpers.h"

namespace vormel {
namespace {

using test::CliBench;
using test::CliResult;
using test::SmfBuilder;

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A clean song but for one note of velocity 1: one warning. A title, when
// given, takes the place of the clean one as the last name before the notes.
test::Bytes warningSong(std::string_view title = {}) {
    SmfBuilder b;
    test::cleanHead(b.track());
    if (!title.empty())
        b.text(0x03, title);
    b.track().delta(1920).noteOn(0, 60, 1).delta(480).noteOn(0, 60, 0);
    return b.bytes();
}

std::string page(const CliBench& bench, const std::string& name) {
    return test::readFile(bench.work.file(name)).value_or("");
}

TEST(HtmlOutput, WritesTheSongsPageBesideItsOtherOutputs) {
    const CliBench bench;
    bench.song("song.mid", warningSong());
    fs::create_directory(bench.work.file("out"));
    const CliResult r = bench.run({"--no-config", "--html", "--errors", "-o", "out", "song.mid"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Written to a temporary and renamed with the error report; no index for one song.
    EXPECT_EQ(test::fileNames(bench.work.file("out")),
              (std::vector<std::string>{"song.ERR", "song.html"}));
    const std::string html = page(bench, "out/song.html");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\r\n"));
    EXPECT_EQ(occurrences(html, "<tr id=\"f"), 1u);
    EXPECT_NE(html.find("low velocity(1)"), std::string::npos);
    // The display lines are the same with and without the page.
    EXPECT_EQ(r.out, bench.run({"--no-config", "-o", "out", "song.mid"}).out);
}

TEST(HtmlOutput, CannotGoWithAdjustOnly) {
    const CliBench bench;
    bench.song("song.mid", warningSong());
    const CliResult r = bench.run({"--no-config", "--html", "--adjust-only", "song.mid"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "vormel: --html shows a check's findings; it cannot go with --adjust-only "
              "(eventMode=0)\n");
    EXPECT_EQ(bench.work.names(), std::vector<std::string>{"song.mid"});
}

// A catalogue's index: a row per song, refused and unreadable ones with
// their reason, and a link to each page by its path below the output folder.
TEST(HtmlOutput, IndexesACataloguesSongsWithTheirPages) {
    const CliBench bench;
    fs::create_directories(bench.work.file("songs/sub dir"));
    bench.song("songs/a.mid", warningSong());
    bench.song("songs/sub dir/b.mid", test::cleanSong());
    bench.song("songs/bad.mid", test::Bytes{'R', 'I', 'F', 'X'});
    const CliResult r = bench.run({"--no-config", "--html", "-o", "out", "-r", "songs"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::string index = page(bench, "out/index.html");
    ASSERT_FALSE(index.empty()) << r.err;
    EXPECT_EQ(occurrences(index, "<tr data-status="), 3u);
    EXPECT_NE(index.find("<a href=\"a.html\">songs/a.mid</a>"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"sub%20dir/b.html\">songs/sub dir/b.mid</a>"),
              std::string::npos);
    EXPECT_NE(index.find("<tr data-status=\"refused\"><td class=\"path\">songs/bad.mid</td>"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(bench.work.file("out/sub dir/b.html")));
    EXPECT_FALSE(fs::exists(bench.work.file("out/bad.html")));
    // A single song gets no index.
    fs::remove(bench.work.file("out/index.html"));
    bench.run({"--no-config", "--html", "-o", "out", "songs/a.mid"});
    EXPECT_FALSE(fs::exists(bench.work.file("out/index.html")));
}

// A song whose page would be the index is refused as any two outputs of one
// name are; an index that would replace a song ends the command.
TEST(HtmlOutput, KeepsTheIndexApartFromEverySongAndPage) {
    const CliBench bench;
    bench.song("index.mid", warningSong());
    bench.song("other.mid", warningSong());
    CliResult r = bench.run({"--no-config", "--html", "index.mid", "other.mid"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("vormel: index.mid: not checked: its output ./index.html is the "
                         "catalogue's index\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(bench.work.file("other.html")));
    EXPECT_NE(page(bench, "index.html").find("catalogue&#39;s index"), std::string::npos);

    const CliBench second;
    second.song("a.mid", warningSong());
    second.song("index.html", warningSong());
    r = second.run({"--no-config", "--html", "a.mid", "index.html"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vormel: the index ./index.html would overwrite the song index.html\n");
    EXPECT_EQ(second.work.names(), (std::vector<std::string>{"a.mid", "index.html"}));
}

// A song named as markup whose title is markup: the page and the index show
// both as text.
TEST(HtmlOutput, ShowsASongsNameAndTitleAsText) {
    const CliBench bench;
    const std::string name = "<img src=x onerror=alert(1)>.mid";
    bench.song(name, warningSong("\"><script>alert(1)</script>"));
    bench.song("other.mid", warningSong());
    const CliResult r = bench.run({"--no-config", "--html", name, "other.mid"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& file :
         {std::string("<img src=x onerror=alert(1)>.html"), std::string("index.html")}) {
        SCOPED_TRACE(file);
        const std::string html = page(bench, file);
        ASSERT_FALSE(html.empty());
        EXPECT_EQ(occurrences(html, "<img"), 0u);
        EXPECT_EQ(occurrences(html, "<script"), 1u);
        EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;.mid"), std::string::npos);
    }
    EXPECT_NE(page(bench, "<img src=x onerror=alert(1)>.html")
                  .find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
    EXPECT_NE(page(bench, "index.html")
                  .find("href=\"%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E.html\""),
              std::string::npos);
}

}  // namespace
}  // namespace vormel
