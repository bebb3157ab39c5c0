// Checks songs with the vormel library, as a program of one's own would:
//
//   check_song [--set FIELD=VALUE]... [--repair] SONG...
//
// Each song is checked on a thread of its own, all sharing one Settings. For
// each finding it prints "FILE:POSITION: SEVERITY RULE-NAME: MESSAGE", then a
// line on the file; with --repair, what the repair passes would change (no
// file is written). It exits with the highest exit status of its songs.
#include <vormel/vormel.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    vormel::Settings settings;
    bool repair = false;
    std::vector<std::string> songs;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--set" && i + 1 < argc)
                settings.set(argv[++i]);
            else if (arg == "--repair")
                repair = true;
            else
                songs.emplace_back(arg);
        }
        if (repair)
            settings.choosePasses("all");
    } catch (const vormel::SettingsError& e) {
        std::fprintf(stderr, "check_song: %s\n", e.what());
        return 2;
    }
    if (songs.empty()) {
        std::fprintf(stderr, "usage: check_song [--set FIELD=VALUE]... [--repair] SONG...\n");
        return 2;
    }

    std::map<int, std::string> ruleNames;
    for (const vormel::Rule& rule : vormel::rules())
        ruleNames[rule.number] = rule.name;

    const vormel::CheckOptions options{.settings = &settings, .repair = repair};
    std::vector<std::future<vormel::Result>> checks;
    for (const std::string& song : songs)
        checks.push_back(std::async(std::launch::async,
                                    [&options, song] { return vormel::checkFile(song, options); }));

    int exit = 0;
    for (std::future<vormel::Result>& check : checks) {
        const vormel::Result result = check.get();
        for (const vormel::Finding& f : result.findings)
            std::printf("%s:%s: %s %s: %s\n", f.file.c_str(), f.position.c_str(),
                        std::string(vormel::severityName(f.severity)).c_str(),
                        ruleNames[f.rule].c_str(), f.message.c_str());
        const vormel::FileFacts& file = result.file;
        std::printf("%s: %s%s%s, %d errors, %d warnings, %d infos\n", file.file.c_str(),
                    std::string(vormel::statusName(file.status)).c_str(),
                    file.reason.empty() ? "" : " (",
                    (file.reason.empty() ? "" : file.reason + ")").c_str(), file.errors,
                    file.warnings, file.infos);
        if (result.repair) {
            std::printf("%s: repair %s, %zu changes, copy of %zu bytes\n", file.file.c_str(),
                        std::string(vormel::repairStatusName(result.repair->status)).c_str(),
                        result.repair->changes.size(), result.repair->copy.size());
        }
        exit = std::max(exit, file.exit);
    }
    return exit;
}
