// The voice information file and the voice tables it fills: the name and
// element count of each voice by bank MSB, bank LSB and program (from 1).
// The caller owns one VoiceTables and hands it read-only to the checks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vormel::voices {

constexpr int kVoiceNameLength = 14;  // characters kept of a voice name
constexpr int kNamePoolSize = 1200;
constexpr int kMainBankCount = 4;
constexpr int kMainBankLsbCount = 128;      // LSB 0-127
constexpr int kMainBankProgramCount = 129;  // program 0-128; the file counts from 1

// Marks a main-bank voice whose name is not in the pool (none given, or the
// pool was full); such a voice reads "*" like an unused pool entry.
constexpr std::uint16_t kNoPoolEntry = 0xFFFF;

using VoiceNameText = std::array<char, kVoiceNameLength + 1>;  // NUL-terminated

struct MainBank {
    // One row per LSB, so that program 128 of one LSB and program 0 of the
    // next never share a byte.
    std::array<std::array<std::uint8_t, kMainBankProgramCount>, kMainBankLsbCount> elementCount{};
    // kNoPoolEntry where no name is stored; VoiceTables sets it so.
    std::array<std::array<std::uint16_t, kMainBankProgramCount>, kMainBankLsbCount> nameIndex{};
};

// A voice of a bank MSB other than the four main banks.
struct ExtraVoice {
    std::uint8_t elementCount = 0;
    VoiceNameText name{};
};

// About 220 KB: keep it off the stack.
struct VoiceTables {
    // Bank MSB 0, 127, 64 and 126, in this order (mainBankSlot gives the slot).
    std::array<MainBank, kMainBankCount> mainBanks;
    std::array<VoiceNameText, kNamePoolSize> namePool;
    int nameCount = 0;  // next free pool entry
    // Keyed by MSB << 16 | LSB << 8 | program; a keyed map keeps a large file
    // from costing a linear search per line.
    std::map<std::uint32_t, ExtraVoice> extraVoices;

    VoiceTables();  // no voice in the tables, every pool entry "*"
};

// The slot of a main bank in VoiceTables::mainBanks, or -1 for another MSB.
int mainBankSlot(int msb);

// What a load did; the caller tells the user (this unit shows nothing).
enum class VoiceLoad { NoFile, CannotOpen, Loaded };

// Reads a voice information file into the tables. A file that cannot be
// opened leaves the tables as they were (CannotOpen). Otherwise the tables
// are emptied first, so that they hold exactly this file's voices (Loaded).
VoiceLoad loadVoiceInfo(VoiceTables& tables, const std::string& path);

// Program counted from 1. 0 means the voice is not in the tables; so does any
// number outside 0-255.
int voiceElementCount(const VoiceTables& tables, int msb, int lsb, int program);

// Program counted from 1. "(undefined)" when no voice list holding MSB 0,
// LSB 1, program 1 is loaded, "----" for a voice not in the tables, else its name.
std::string voiceName(const VoiceTables& tables, int msb, int lsb, int program);

// The path of the first "*.vif" file of dir in byte order of the file names,
// or nothing when there is none or the directory cannot be read.
std::optional<std::string> findFirstVoiceInfoFile(const std::string& dir);

struct StartupVoiceLoad {
    VoiceLoad status = VoiceLoad::NoFile;
    std::string path;  // the file tried; empty for NoFile
};

// Start-up: loads the first voice information file of dir; without one
// (NoFile) the tables stay as they are.
StartupVoiceLoad loadStartupVoiceInfo(VoiceTables& tables, const std::string& dir);

}  // namespace vormel::voices
