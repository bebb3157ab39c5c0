// libFuzzer target: the preference file reader on any bytes, then the run
// settings built from the record it leaves and the record written back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "settings/check_settings.h"
#include "settings/preference_file.h"

#include "fuzz_scratch.h"

namespace {

// The reader takes a path: one scratch folder per process, removed at exit,
// whose files are rewritten per input.
struct Scratch {
    vormel::fuzz::ScratchFolder folder{"pref"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vormel::settings;
    static const Scratch scratch;
    const std::string folder = scratch.folder.path().string() + "/";
    const std::string input = folder + "input.set";
    vormel::fuzz::writeInput(input, data, size);
    PreferenceRecord record = defaultPreferenceRecord(folder);
    if (readPreferenceFile(record, input)) {
        const RunSettings run = buildRunSettings(record);
        (void)run;
        const std::string copy = folder + "copy.set";
        if (writePreferenceFile(record, copy)) {
            // What was written reads back as the same record.
            PreferenceRecord again = defaultPreferenceRecord(folder);
            if (!readPreferenceFile(again, copy) ||
                std::memcmp(&again, &record, sizeof record) != 0)
                std::abort();
        }
        std::remove(copy.c_str());
    }
    std::remove(input.c_str());
    return 0;
}
