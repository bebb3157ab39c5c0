// What keeps an event or a delta time from being read, by the readers' rules,
// and the run's record of the first such failure, which ends the walk.
#pragma once

#include <cstdint>
#include <span>

#include "core/check_run.h"
#include "core/walk_failure.h"

namespace vormel::core {

// Records why the event of the current track that starts at image offset
// eventStart cannot be read, by the readers' rules; called once a reader has
// failed on it (the readers themselves keep no record, so that reading stays
// cheap). Only the run's first failure is kept.
void recordEventFailure(CheckRun& run, std::uint32_t eventStart);

// What keeps the event at image offset eventStart, of a track whose bytes
// end at trackEnd, from being read by the readers' rules: sets f.fault and,
// as the fault has them, f.byte, f.status and f.length.
void describeEventFault(std::span<const std::uint8_t> image, std::uint32_t eventStart,
                        std::uint32_t trackEnd, std::uint8_t runningStatus, WalkFailure& f);

// What keeps the delta time at deltaStart from being read; None when it reads.
WalkFault describeDeltaFault(std::span<const std::uint8_t> image, std::uint32_t deltaStart,
                             std::uint32_t trackEnd);

// Records that the delta time at track t's cursor cannot be read or added
// (fault); only the run's first failure is kept.
void recordDeltaFailure(CheckRun& run, int t, WalkFault fault);

}  // namespace vormel::core
