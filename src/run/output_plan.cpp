#include "run/output_plan.h"

#include <algorithm>
#include <map>

#include "core/file_identity.h"
#include "run/run_driver.h"

namespace vormel::run {

namespace {

// The output files a check of input writes.
void addCheckOutputs(std::vector<std::string>& outputs, const std::string& input,
                     const std::string& outputFolder, const settings::RunSettings& s) {
    if (s.runMode == settings::RunMode::AdjustOnly)
        return;
    const std::pair<std::int16_t, std::string_view> files[] = {{s.outputMidiText, "TXT"},
                                                               {s.outputErrorFile, "ERR"},
                                                               {s.outputInfoFile, "INF"},
                                                               {s.outputHtml, "html"}};
    for (const auto& [on, extension] : files) {
        if (on != 0)
            outputs.push_back(outputName(input, outputFolder, extension));
    }
}

}  // namespace

std::vector<std::string> runOutputs(const std::string& song, const std::string& outputFolder,
                                    const settings::RunSettings& s, const PlanOptions& options) {
    std::vector<std::string> outputs;
    addCheckOutputs(outputs, song, outputFolder, s);
    if (options.adjustedPath && settings::anyAdjustPassChosen(s)) {
        const std::string copy = options.adjustedPath(song, outputFolder);
        outputs.push_back(copy);
        // The copy's check names its outputs after the copy, in the same folder.
        if (options.recheck)
            addCheckOutputs(outputs, copy, outputFolder, s);
    }
    return outputs;
}

std::vector<PlannedSong> planOutputs(const std::vector<std::string>& songs,
                                     const settings::RunSettings& s, const PlanOptions& options) {
    std::vector<SongPlace> places;
    places.reserve(songs.size());
    for (const std::string& song : songs)
        places.push_back({song, s.outputFolder});
    return planOutputs(places, s, options);
}

std::vector<PlannedSong> planOutputs(const std::vector<SongPlace>& songs,
                                     const settings::RunSettings& s, const PlanOptions& options) {
    using core::FileIdentity;
    // A song that does not exist cannot be written over.
    std::map<FileIdentity, const std::string*> existingSongs;
    for (const SongPlace& place : songs) {
        FileIdentity id = core::fileIdentity(place.song);
        if (id.exists)
            existingSongs.emplace(std::move(id), &place.song);
    }
    // Only the outputs of songs that may run: a refused song writes nothing.
    // Outputs are held against each other by where they land, not by the file
    // they would replace: each is renamed into place, so hard links to one
    // file, or a link and its target, are two outputs, while one place
    // spelled two ways is one.
    std::map<std::string, const std::string*> claimed;
    std::vector<PlannedSong> plan;
    plan.reserve(songs.size());
    for (const SongPlace& place : songs) {
        const std::string& song = place.song;
        PlannedSong planned{song, runOutputs(song, place.outputFolder, s, options), {}};
        std::vector<std::string> places;
        for (const std::string& output : planned.outputs) {
            if (const auto other = existingSongs.find(core::fileIdentity(output));
                other != existingSongs.end()) {
                planned.refusal = "not checked: its output " + output +
                                  " would overwrite the song " + *other->second;
                break;
            }
            std::string at = core::outputPlace(output);
            if (const auto other = claimed.find(at); other != claimed.end()) {
                planned.refusal =
                    "not checked: its output " + output + " is also an output of " + *other->second;
                break;
            }
            // Names shortened to their last three characters can meet
            // within one song: the copy's listing and the song's, say.
            if (std::find(places.begin(), places.end(), at) != places.end()) {
                planned.refusal = "not checked: its output " + output + " would be written twice";
                break;
            }
            places.push_back(std::move(at));
        }
        if (planned.refusal.empty()) {
            for (std::string& at : places)
                claimed.emplace(std::move(at), &song);
        } else {
            planned.outputs.clear();
        }
        plan.push_back(std::move(planned));
    }
    return plan;
}

}  // namespace vormel::run
