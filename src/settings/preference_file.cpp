#include "settings/preference_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vormel::settings {

namespace {

constexpr std::size_t kFolderOffset = offsetof(PreferenceRecord, outputFolder);
constexpr std::size_t kFolderEnd = kFolderOffset + kOutputFolderSize;
static_assert(kFolderOffset % 2 == 0 && kFolderEnd % 2 == 0);

// Every translated record byte takes at most two file bytes, so this many
// file bytes always decide all 408 record bytes.
constexpr std::size_t kMaxFileBytesUsed = 2 * kPreferenceRecordSize;

bool isRegularFile(const std::string& path);

}  // namespace

bool writePreferenceFile(const PreferenceRecord& record, const std::string& path) {
    std::vector<unsigned char> out;
    out.reserve(kMaxFileBytesUsed);
    for (unsigned char b : encodeRecord(record)) {
        if (b == 0x0A)
            out.push_back(0x0D);
        out.push_back(b);
    }

    // A fixed name beside the target: the program writes its preference
    // files from one thread, and a stale one left by a crash is overwritten.
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

bool readPreferenceFile(PreferenceRecord& record, const std::string& path) {
    // A directory, FIFO or device is no preference file; opening a FIFO could block.
    if (!isRegularFile(path))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::array<unsigned char, kMaxFileBytesUsed> in;
    const std::size_t count = std::fread(in.data(), 1, in.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;

    RecordBytes bytes = encodeRecord(record);
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count && filled < bytes.size(); ++i) {
        if (in[i] == 0x0D && i + 1 < count && in[i + 1] == 0x0A)
            ++i;
        bytes[filled++] = in[i];
    }
    decodeRecord(bytes, record);
    return true;
}

ProgramSettings createSettings(const std::string& settingsDir) {
    // Output paths are the folder text followed by a file name, so the
    // directory must end in '/'; an empty one stays empty (the current directory).
    std::string dir = settingsDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    ProgramSettings s{defaultPreferenceRecord(dir), dir + kDefaultPreferenceName, {}};
    readPreferenceFile(s.record, s.defaultPreferencePath);
    s.run = applySettings(s.record, s.defaultPreferencePath);
    return s;
}

RunSettings applySettings(const PreferenceRecord& record,
                          const std::string& defaultPreferencePath) {
    writePreferenceFile(record, defaultPreferencePath);
    return buildRunSettings(record);
}

std::optional<RunSettings> loadPreferenceFile(PreferenceRecord& record, const std::string& path,
                                              const std::string& defaultPreferencePath) {
    if (!readPreferenceFile(record, path))
        return std::nullopt;
    return applySettings(record, defaultPreferencePath);
}

bool savePreferenceFile(const PreferenceRecord& record, const std::string& path) {
    return writePreferenceFile(record, path);
}

// Outside the folder text every field is a 16-bit word at an even offset
// (the layout asserts in check_settings.h), so the record is walked in
// 2-byte slots and each word is spelled little-endian whatever the host order.
RecordBytes encodeRecord(const PreferenceRecord& record) {
    RecordBytes bytes;
    const auto* raw = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 2) {
        if (offset >= kFolderOffset && offset < kFolderEnd) {
            bytes[offset] = raw[offset];
            bytes[offset + 1] = raw[offset + 1];
            continue;
        }
        std::int16_t word;
        std::memcpy(&word, raw + offset, sizeof word);
        const auto u = static_cast<std::uint16_t>(word);
        bytes[offset] = static_cast<unsigned char>(u & 0xFF);
        bytes[offset + 1] = static_cast<unsigned char>(u >> 8);
    }
    return bytes;
}

void decodeRecord(const RecordBytes& bytes, PreferenceRecord& record) {
    auto* raw = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 2) {
        if (offset >= kFolderOffset && offset < kFolderEnd) {
            raw[offset] = bytes[offset];
            raw[offset + 1] = bytes[offset + 1];
            continue;
        }
        const auto u = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
        const auto word = static_cast<std::int16_t>(u);
        std::memcpy(raw + offset, &word, sizeof word);
    }
}

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

}  // namespace vormel::settings
