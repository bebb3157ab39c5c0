// libFuzzer target: the voice information reader on any bytes, then a look-up
// of every main-bank voice and a few others in the tables it filled.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "voices/voice_info.h"

#include "fuzz_scratch.h"

namespace {

// The reader takes a path: one scratch folder per process, removed at exit,
// whose file is rewritten per input.
struct Scratch {
    vormel::fuzz::ScratchFolder folder{"vif"};
    std::string path = (folder.path() / "input.vif").string();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vormel::voices;
    static const Scratch scratch;
    const std::string& path = scratch.path;
    vormel::fuzz::writeInput(path, data, size);
    static auto tables = std::make_unique<VoiceTables>();
    if (loadVoiceInfo(*tables, path) == VoiceLoad::Loaded) {
        static const int msbs[] = {0, 127, 64, 126, 1, 255, -1, 256};
        for (int msb : msbs)
            for (int lsb : {0, 1, 127, 128, -1})
                for (int program : {0, 1, 2, 64, 128, 129, 256, -1}) {
                    (void)voiceElementCount(*tables, msb, lsb, program);
                    (void)voiceName(*tables, msb, lsb, program);
                }
    }
    std::remove(path.c_str());
    return 0;
}
