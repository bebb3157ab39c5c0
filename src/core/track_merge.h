// The time-ordered walk over all tracks of the image: it places each track's
// cursor, keeps the tracks in the order of their next events and hands each
// track due at a tick to a dispatch step, moving the song's clock on between
// ticks.
#pragma once

#include "core/check_run.h"
#include "core/event_readers.h"

namespace vormel::core {

// Handles the events of ctx.currentTrack at ctx.currentTick: the event at the
// cursor and each further one behind a single-byte zero delta. It moves only
// that track's cursor (the merge takes each next track due at the tick from
// where the others stand).
using TrackDispatch = WalkResult (*)(CheckRun& run, void* user);

// Called once the tracks are placed, with the position text of tick 0 set,
// before the first event.
using TracksLocated = void (*)(CheckRun& run, void* user);

// What the walk keeps up as time moves on besides the current tick. The
// check walk keeps the whole song clock: the measures, the position text of
// each tick and the data-traffic window. A walk that reads no position and
// counts no traffic (the event listing) keeps only the measures, which the
// measure range and the progress window go by, and spares the rest at every tick.
enum class WalkClock { Song, MeasuresOnly };

// Walks the song, calling dispatch for each track whose next event falls on
// the current tick, in ascending track order.
WalkResult mergeTracks(CheckRun& run, TrackDispatch dispatch, void* user,
                       TracksLocated located = nullptr, WalkClock clock = WalkClock::Song);

// Places a cursor on the first event of each announced track that the file
// holds, marks it active and reads its first delta; sets trackCount to
// those tracks and fileTrackCount to all track chunks of the file.
WalkResult locateTracks(CheckRun& run);

}  // namespace vormel::core
