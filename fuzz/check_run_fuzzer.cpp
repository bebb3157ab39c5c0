// libFuzzer target: a whole check walk, every check in force, on any bytes
// taken as a song image. Built by `make fuzz` (clang); not part of the tests.
#include <cstddef>
#include <cstdint>

#include "core/check_run.h"
#include "core/reporting.h"
#include "core/smf_image.h"
#include "core/track_merge.h"
#include "run/dispatcher.h"
#include "settings/check_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vormel;
    static const settings::RunSettings settings = [] {
        settings::RunSettings s =
            settings::buildRunSettings(settings::defaultPreferenceRecord("/nonexistent/"));
        s.runMode = settings::RunMode::All;
        s.errorControl = 0x80;  // no error limit: walk the whole input
        s.onDisplay = 0;
        s.reportInAllCases = 1;
        s.validSustainOn = 1;
        s.dispChannelNumber = 1;
        return s;
    }();
    core::MemoryObserver observer;
    auto run = core::makeCheckRun(settings, observer);
    run->image.bytes.assign(data, data + size);
    if (core::parseHeader(run->image, run->ctx, run->results) != core::HeaderStatus::Valid)
        return 0;
    core::startReporting(run->report);
    core::resetCheckContext(run->ctx, run->noteOff, run->nrpn, run->results, settings);
    run::walkSong(*run);
    return 0;
}
