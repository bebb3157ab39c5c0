#include "voices/voice_info.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

namespace vormel::voices {

namespace {

constexpr std::size_t kMaxLineLength = 255;  // a longer line is read on as the next line

std::uint32_t extraKey(int msb, int lsb, int program) {
    return static_cast<std::uint32_t>(msb) << 16 | static_cast<std::uint32_t>(lsb) << 8 |
           static_cast<std::uint32_t>(program);
}

// In place: a fresh VoiceTables to assign from would be a temporary as large
// as the tables, which is why callers keep theirs on the heap.
void emptyTables(VoiceTables& tables) {
    for (MainBank& bank : tables.mainBanks) {
        for (auto& row : bank.elementCount)
            row.fill(0);
        for (auto& row : bank.nameIndex)
            row.fill(kNoPoolEntry);
    }
    for (VoiceNameText& name : tables.namePool)
        name = {'*', '\0'};
    tables.nameCount = 0;
    tables.extraVoices.clear();
}

bool isByte(int value) {
    return value >= 0 && value <= 255;
}

std::string nameText(const VoiceNameText& name) {
    return std::string(name.data(), std::find(name.begin(), name.end(), '\0'));
}

VoiceNameText storedName(std::string_view field) {
    VoiceNameText name{};
    const std::size_t length = std::min<std::size_t>(field.size(), kVoiceNameLength);
    std::copy_n(field.begin(), length, name.begin());
    return name;
}

// Like the standard integer conversion: leading white space, an optional
// sign, digits up to the first other character, 0 without digits. Only the
// low byte is kept, and it is the low byte of the written value however long,
// so that no digit count can overflow.
std::uint8_t readNumber(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    unsigned value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(field[i] - '0')) & 0xFF;
    if (negative)
        value = (0x100 - value) & 0xFF;
    return static_cast<std::uint8_t>(value);
}

// At most kMaxLineLength bytes up to and including a line feed; false at the
// end of the file. A read error ends the file like its end: what was read stays.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    while (line.size() < kMaxLineLength) {
        const int c = std::getc(file);
        if (c == EOF)
            break;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line.empty();
}

// The counted fields of a line. The line end is dropped first, so no name
// carries a CR or LF into a report line. Tabs are the only separator and a run
// of them separates once, so tabs that line up columns leave no empty fields.
// A field after the first that begins with "#" is not counted.
std::vector<std::string_view> splitFields(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == '\t') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(line.find('\t', pos), line.size());
        const std::string_view field = line.substr(pos, end - pos);
        if (fields.empty() || field.front() != '#')
            fields.push_back(field);
        pos = end;
    }
    return fields;
}

void storeMainBankVoice(VoiceTables& tables, MainBank& bank, int lsb, int program,
                        const std::vector<std::string_view>& fields) {
    // Names past the pool's end are dropped, not wrapped, and the voice is
    // marked nameless so it never shows another voice's name; its element
    // count is still stored, so the checks find the voice.
    if (fields.size() > 3) {
        std::uint16_t index = kNoPoolEntry;
        if (tables.nameCount < kNamePoolSize) {
            index = static_cast<std::uint16_t>(tables.nameCount++);
            tables.namePool[index] = storedName(fields[3]);
        }
        bank.nameIndex[lsb][program] = index;
    }
    if (fields.size() > 4)
        bank.elementCount[lsb][program] = readNumber(fields[4]);
}

void storeExtraVoice(VoiceTables& tables, int msb, int lsb, int program,
                     const std::vector<std::string_view>& fields) {
    if (fields.size() < 4)
        return;
    ExtraVoice* voice = nullptr;
    try {
        voice = &tables.extraVoices[extraKey(msb, lsb, program)];
    } catch (const std::bad_alloc&) {
        return;  // the list cannot grow: this voice is not stored, reading goes on
    }
    voice->name = storedName(fields[3]);
    if (fields.size() > 4)
        voice->elementCount = readNumber(fields[4]);
}

void readVoiceLine(VoiceTables& tables, std::string_view line) {
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.empty() || fields[0].front() == '#')
        return;
    if (fields.size() < 3)
        return;  // nothing beyond the numbers
    const int msb = readNumber(fields[0]);
    const int lsb = readNumber(fields[1]);
    const int program = readNumber(fields[2]);
    const int slot = mainBankSlot(msb);
    if (slot < 0) {
        storeExtraVoice(tables, msb, lsb, program, fields);
        return;
    }
    if (lsb >= kMainBankLsbCount || program >= kMainBankProgramCount)
        return;
    storeMainBankVoice(tables, tables.mainBanks[slot], lsb, program, fields);
}

bool hasVoiceInfoExtension(const std::string& name) {
    // Matched without regard to case, as on the file systems these files come from.
    constexpr std::string_view kExtension = ".vif";
    if (name.size() < kExtension.size())
        return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

VoiceTables::VoiceTables() {
    emptyTables(*this);
}

int mainBankSlot(int msb) {
    switch (msb) {
        case 0:
            return 0;
        case 127:
            return 1;
        case 64:
            return 2;
        case 126:
            return 3;
        default:
            return -1;
    }
}

VoiceLoad loadVoiceInfo(VoiceTables& tables, const std::string& path) {
    // Only a regular file is read: a directory, device or pipe would fail
    // late, never end or block, so it counts as a file that cannot be opened.
    std::error_code ec;
    std::FILE* file = nullptr;
    if (std::filesystem::is_regular_file(path, ec))
        file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return VoiceLoad::CannotOpen;
    // A new file replaces the old one whole: counts and names left from an
    // earlier file would otherwise pass for voices of this one.
    emptyTables(tables);
    std::string line;
    while (readLine(file, line))
        readVoiceLine(tables, line);
    std::fclose(file);
    return VoiceLoad::Loaded;
}

int voiceElementCount(const VoiceTables& tables, int msb, int lsb, int program) {
    if (!isByte(msb) || !isByte(lsb) || !isByte(program))
        return 0;
    const int slot = mainBankSlot(msb);
    if (slot >= 0) {
        if (lsb >= kMainBankLsbCount || program >= kMainBankProgramCount)
            return 0;
        return tables.mainBanks[slot].elementCount[lsb][program];
    }
    const auto it = tables.extraVoices.find(extraKey(msb, lsb, program));
    return it == tables.extraVoices.end() ? 0 : it->second.elementCount;
}

std::string voiceName(const VoiceTables& tables, int msb, int lsb, int program) {
    if (voiceElementCount(tables, 0, 1, 1) == 0)
        return "(undefined)";
    if (voiceElementCount(tables, msb, lsb, program) == 0)
        return "----";
    const int slot = mainBankSlot(msb);
    if (slot < 0)
        return nameText(tables.extraVoices.find(extraKey(msb, lsb, program))->second.name);
    const std::uint16_t index = tables.mainBanks[slot].nameIndex[lsb][program];
    if (index >= kNamePoolSize)
        return "*";
    return nameText(tables.namePool[index]);
}

std::optional<std::string> findFirstVoiceInfoFile(const std::string& dir) {
    namespace fs = std::filesystem;
    // Sorted by name so the choice among several files does not hang on the
    // order the file system happens to list them in.
    std::error_code ec;
    std::optional<std::string> first;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc))
            continue;
        std::string name = it->path().filename().string();
        if (hasVoiceInfoExtension(name) && (!first || name < *first))
            first = std::move(name);
    }
    if (ec || !first)
        return std::nullopt;  // a listing cut short has no defined first
    return (fs::path(dir) / *first).string();
}

StartupVoiceLoad loadStartupVoiceInfo(VoiceTables& tables, const std::string& dir) {
    std::optional<std::string> path = findFirstVoiceInfoFile(dir);
    if (!path)
        return {VoiceLoad::NoFile, ""};
    const VoiceLoad status = loadVoiceInfo(tables, *path);
    return {status, std::move(*path)};
}

}  // namespace vormel::voices
