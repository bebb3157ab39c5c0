/*
 * Checks the plan that says, for each song of a list, which files it would write or why it is
 * refused. An output may be neither a song of the list nor an output of an earlier song; a refused
 * song gets a reason and no outputs. The tests lay out real files, hard links and a symbolic link
 * in a temporary folder, because a clash depends on where the paths lead and not just on how they
 * are spelled.
 */
#include "run/output_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adjust/adjust_run.h"
#include "support/run_helpers.h"

using namespace vormel::run;
using namespace vormel::settings;

namespace vormel {
namespace {

// Adjusting switches on one of the adjustments, which gives the plan a repaired copy to name.
RunSettings outputs(bool text, bool errors, bool adjusting = false) {
    RunSettings s = test::defaultSettings();
    s.outputMidiText = text ? 1 : 0;
    s.outputErrorFile = errors ? 1 : 0;
    s.adjustControlSameTick = adjusting ? 1 : 0;
    return s;
}

RunSettings withPage(RunSettings s) {
    s.outputHtml = 1;
    return s;
}

// The text and error files stay switched on to show that the mode overrides them: the plan then
// names the repaired copy alone.
RunSettings adjustOnly() {
    RunSettings s = outputs(true, true, true);
    s.runMode = RunMode::AdjustOnly;
    return s;
}

TEST(OutputPlan, RefusesASongWhoseOutputIsASongOrAnEarlierOutput) {
    struct Want {
        std::vector<std::string> outputs;
        std::string refusal;
    };
    struct Case {
        const char* name;
        std::vector<std::string> files;  // made before planning
        std::vector<std::string> songs;
        std::string folder;
        RunSettings settings;
        std::vector<Want> want;  // "@" stands for the test's folder
    };
    // When two outputs clash, the earlier song keeps the name. A clash with a song counts wherever
    // that song stands in the list: d/x.mid is refused for the later d/x.TXT, and d/x.TXT for
    // itself, as new last three characters give its own name again. In the adjusting case S$.MID
    // becomes S$$.MID, which is free, while S.MID becomes S$.MID, which is a song.
    const Case cases[] = {
        {"songs of their own names",
         {"a/x.mid", "a/y.mid"},
         {"a/x.mid", "a/y.mid"},
         "out/",
         outputs(true, true),
         {{{"@/out/x.TXT", "@/out/x.ERR"}, ""}, {{"@/out/y.TXT", "@/out/y.ERR"}, ""}}},
        {"one name in two folders",
         {"a/x.mid", "b/x.mid"},
         {"a/x.mid", "b/x.mid"},
         "out/",
         outputs(true, true),
         {{{"@/out/x.TXT", "@/out/x.ERR"}, ""},
          {{}, "not checked: its output @/out/x.TXT is also an output of @/a/x.mid"}}},
        {"an output is a later song",
         {"d/x.mid", "d/x.TXT"},
         {"d/x.mid", "d/x.TXT"},
         "d/",
         outputs(true, false),
         {{{}, "not checked: its output @/d/x.TXT would overwrite the song @/d/x.TXT"},
          {{}, "not checked: its output @/d/x.TXT would overwrite the song @/d/x.TXT"}}},
        {"the repaired copy is a song; adjusting alone writes no other file",
         {"e/S$.MID", "e/S.MID"},
         {"e/S$.MID", "e/S.MID"},
         "e/",
         adjustOnly(),
         {{{"@/e/S$$.MID"}, ""},
          {{}, "not checked: its output @/e/S$.MID would overwrite the song @/e/S$.MID"}}},
        {"the folder spelled another way",
         {"f/x.TXT"},
         {"f/x.TXT"},
         "f/../f/",
         outputs(true, false),
         {{{}, "not checked: its output @/f/../f/x.TXT would overwrite the song @/f/x.TXT"}}},
        {"the page beside the other outputs, named as they are",
         {"h/x.mid"},
         {"h/x.mid"},
         "out/",
         withPage(outputs(true, false)),
         {{{"@/out/x.TXT", "@/out/x.html"}, ""}}},
        {"a page that would be a song",
         {"i/x.mid", "i/x.html"},
         {"i/x.mid", "i/x.html"},
         "i/",
         withPage(outputs(false, false)),
         {{{}, "not checked: its output @/i/x.html would overwrite the song @/i/x.html"},
          // Its own page takes the place of its last three characters.
          {{"@/i/x.hhtml"}, ""}}},
        {"a song that does not exist is not written over",
         {},
         {"g/none.TXT"},
         "g/",
         outputs(true, false),
         {{{"@/g/none.TXT"}, ""}}},
    };
    const test::TempDir dir;
    const auto at = [&](std::string text) {
        // A refusal can hold two paths, so the search goes on after the first @.
        for (std::size_t p = text.find('@'); p != std::string::npos; p = text.find('@', p + 1))
            text.replace(p, 1, dir.path());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files must be there before planning, since a song is protected only if it exists.
        // The last case makes none, and g/none.TXT may then be its own output.
        for (const std::string& file : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(dir.file(file)).parent_path());
            test::writeFile(dir.file(file), file);
        }
        std::vector<std::string> songs;
        for (const std::string& song : c.songs)
            songs.push_back(dir.file(song));
        RunSettings s = c.settings;
        s.outputFolder = dir.file(c.folder);
        // The name of the repaired copy comes through this callback. It is passed in each case,
        // and those that do not adjust must still plan no such copy.
        const auto plan =
            planOutputs(songs, s, {[&](const std::string& song, const std::string& folder) {
                            return adjust::adjustedSongPath(song, folder);
                        }});
        // A refused song keeps its entry, so plan, songs and expected results share one index.
        ASSERT_EQ(plan.size(), c.want.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            SCOPED_TRACE(c.songs[i]);
            EXPECT_EQ(plan[i].song, songs[i]);
            std::vector<std::string> want;
            for (const std::string& output : c.want[i].outputs)
                want.push_back(at(output));
            EXPECT_EQ(plan[i].outputs, want);
            EXPECT_EQ(plan[i].refusal, at(c.want[i].refusal));
        }
    }
}

// Outputs clash by the place they are renamed into, its folder spelled any
// way; songs by the file, through any link.
TEST(OutputPlan, OutputsClashByTheirPlaceAndSongsByTheirFile) {
    namespace fs = std::filesystem;
    const test::TempDir dir;
    for (const char* folder : {"a", "b", "out", "songs"})
        fs::create_directory(dir.file(folder));
    for (const char* song : {"a/x.mid", "b/x.mid", "b/y.mid", "songs/z.mid"})
        test::writeFile(dir.file(song), song);
    test::writeFile(dir.file("out/x.TXT"), "earlier");
    // Two names for one file. An output takes its place by a rename, which changes one name and
    // leaves the other, so out/y.TXT does not clash with out/x.TXT.
    fs::create_hard_link(dir.file("out/x.TXT"), dir.file("out/y.TXT"));
    fs::create_symlink(dir.file("out"), dir.file("link"));
    // For songs the file decides: out/w.TXT is the same file as songs/z.mid and counts as that
    // song, though the paths share neither folder nor name.
    fs::create_hard_link(dir.file("songs/z.mid"), dir.file("out/w.TXT"));
    struct Case {
        const char* name;
        const char* laterSong;
        const char* laterFolder;
        std::string refusal;  // of the later song; "@" stands for the test's folder
    };
    const Case cases[] = {
        {"a hard link to the earlier output", "b/y.mid", "out/", ""},
        {"the folder with a \".\"", "b/x.mid", "out/./",
         "not checked: its output @/out/./x.TXT is also an output of @/a/x.mid"},
        {"the folder up and down again", "b/x.mid", "a/../out/",
         "not checked: its output @/a/../out/x.TXT is also an output of @/a/x.mid"},
        {"the folder through a link", "b/x.mid", "link/",
         "not checked: its output @/link/x.TXT is also an output of @/a/x.mid"},
        {"another folder", "b/x.mid", "b/", ""},
        {"an output that is a hard link to a song", "b/w.mid", "out/",
         "not checked: its output @/out/w.TXT would overwrite the song @/songs/z.mid"},
    };
    RunSettings s = outputs(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each song brings its own output folder. The case's song stands between a/x.mid, which
        // claims out/x.TXT first, and songs/z.mid, which shows that a song further down the list
        // is found too.
        const std::vector<SongPlace> songs = {{dir.file("a/x.mid"), dir.file("out/")},
                                              {dir.file(c.laterSong), dir.file(c.laterFolder)},
                                              {dir.file("songs/z.mid"), dir.file("songs/")}};
        const auto plan = planOutputs(songs, s);
        ASSERT_EQ(plan.size(), 3u);
        EXPECT_EQ(plan[0].refusal, "");
        std::string refusal = c.refusal;
        for (std::size_t p = refusal.find('@'); p != std::string::npos; p = refusal.find('@'))
            refusal.replace(p, 1, dir.path());
        EXPECT_EQ(plan[1].refusal, refusal);
        // A song has planned outputs exactly when it is not refused.
        EXPECT_EQ(plan[1].outputs.empty(), !refusal.empty());
    }
}

}  // namespace
}  // namespace vormel
