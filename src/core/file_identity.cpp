#include "core/file_identity.h"

#include <filesystem>
#include <system_error>

namespace vormel::core {

bool isSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec)
        return true;
    std::error_code ecA, ecB;
    const fs::path canonicalA = fs::weakly_canonical(a, ecA);
    const fs::path canonicalB = fs::weakly_canonical(b, ecB);
    if (ecA || ecB)
        return a == b;
    return canonicalA == canonicalB;
}

}  // namespace vormel::core
