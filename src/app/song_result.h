// What the desktop keeps of one song's run: its findings, the MIDI text
// lines around them, its report lines and how the run ended, so that a song
// of a folder run opens again without another check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/finding_store.h"
#include "app/midi_text_store.h"
#include "core/song_timeline.h"

namespace vormel::app {

enum class SongState {
    Waiting,     // a folder run stopped before it
    Checked,     // the walk ran to its end
    Aborted,     // Abort, or the error limit, stopped the walk
    Refused,     // not checked: an output would overwrite a song or another song's output
    Unreadable,  // not checked: it cannot be read, or has no valid header
    Failed,      // checked no further: a data error, or an output that could not be written
    Adjusted,    // Adjust Only: the repairs ran
};

struct SongResult {
    std::string path;
    SongState state = SongState::Waiting;
    std::string stateText;  // why, for a song not checked whole; empty otherwise
    std::shared_ptr<FindingStore> findings = std::make_shared<FindingStore>();
    MidiTextStore listing;
    // The report lines as the window showed them, each without its line end.
    std::vector<std::string> displayLines;
    // Message boxes a folder run notes here instead of showing: "TITLE: TEXT".
    std::vector<std::string> boxes;
    int maxPolyphony = -1;  // -1: not counted (the polyphony check off, or no walk)
    // What the walk gathered for the timeline (no buckets when no walk
    // ran), and the run's limits, which the timeline draws.
    core::SongTimeline timeline;
    int polyphonyLimit = 0;
    int trafficThreshold = 0;  // events within the traffic window
};

// "checked", "aborted", "refused", ..., as the songs table shows the state.
const char* stateName(SongState state);

}  // namespace vormel::app
