// libFuzzer target: the repair reader against the check walk. Any bytes are
// read by both; where they disagree on an event or on the first failure,
// the target aborts, naming the difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/reader_agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    if (const auto difference = vormel::test::readerDisagreement(file)) {
        std::fprintf(stderr, "reader agreement: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
