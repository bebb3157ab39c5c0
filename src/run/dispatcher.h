// Routes the events of the current track at the current tick to their
// readers and checks, and keeps the state that belongs to no single check.
#pragma once

#include "core/check_run.h"

namespace vormel::run {

// Handles the event at the cursor of ctx.currentTrack and every further one
// behind a single-byte zero delta. DataError for a status byte no song may
// carry (F4-F6, F8-FE), a data byte with no running status, or an event cut
// off by the end of its track.
core::WalkResult dispatchTrackEvents(core::CheckRun& run);

// The check walk: mergeTracks with this dispatcher.
core::WalkResult walkSong(core::CheckRun& run);

}  // namespace vormel::run
