// Tone banks and drum sets: which patch file plays each program of a tone bank and each note of
// a drum set, with per-entry options, as the configuration files set them up.
#pragma once

#include <sys/types.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/file_search.h"

struct PatchSlot {
    char* patchName;        // owned; null = no mapping
    int32_t fixedNote;      // -1 = not given, else 0..127
    int32_t amplification;  // -1 = not given, else 0..800 percent
    int32_t panning;        // -1 = not given, else 0..127
    int32_t stripLoop;      // -1 = not given, 0 keep, 1 strip
    int32_t stripEnvelope;  // -1 = not given, 0 keep, 1 strip
    int32_t stripTail;      // -1 = not given, 1 strip
};

// Indexed by program number in a tone bank and by note number in a drum set.
struct PatchBank {
    PatchSlot slots[128];
};

enum class BankKind { Tone, Drum };

// What the configuration of a synth holds: the search path and 128 bank references of each
// kind. Entry 0 of both exists from the start; the others are null until a configuration
// creates them. Banks stay until the configuration ends.
class Configuration {
public:
    Configuration();
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    SearchPath searchPath;
    PatchBank* toneBanks[128] = {};
    PatchBank* drumSets[128] = {};

    PatchBank* const* banksOf(BankKind kind) const {
        return kind == BankKind::Tone ? toneBanks : drumSets;
    }

    // The files the configuration was read from, each once: an output must never replace one.
    struct FileRead {
        dev_t device;
        ino_t inode;
        std::string path;
    };
    std::vector<FileRead> filesRead;
    // Adds the file open on `stream` (read from `path`) to filesRead.
    void noteFileRead(FILE* stream, const char* path);
};

// A new bank with every field of every slot zero (no name); a checked allocation of `ui`'s run.
PatchBank* create_patch_bank(InterfaceMode& ui);

// The bank slots a song's notes need, marked while its events are prepared.
struct NeededSlots {
    std::bitset<128> tone[128];  // [bank][program]
    std::bitset<128> drum[128];  // [drum set][note]

    std::bitset<128>* of(BankKind kind) { return kind == BankKind::Tone ? tone : drum; }
    const std::bitset<128>* of(BankKind kind) const {
        return kind == BankKind::Tone ? tone : drum;
    }
};
