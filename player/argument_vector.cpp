/*
 * Keeps the engine's argument list in fixed global storage. build_argument_vector writes a fresh
 * list while the engine is idle, and append_argument then adds file names behind it.
 * lastArgumentIndex marks the last slot in use, and player_engine().playCount, which the engine
 * also changes, decides whether an append may still join the list.
 */
#include "player/argument_vector.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/player_engine.h"

char argumentSlots[ArgumentCount][ArgumentSlotSize];
char* argumentVector[ArgumentCount];
std::atomic<int32_t> lastArgumentIndex{-1};

namespace {

// Formats into slot `index`; false when the text had to be cut.
bool formatSlot(int32_t index, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the whole text would need, so a result of ArgumentSlotSize or more
// means the slot holds a cut but terminated prefix; a negative result is an encoding error.
bool formatSlot(int32_t index, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(argumentSlots[index], ArgumentSlotSize, format, arguments);
    va_end(arguments);
    return length >= 0 && length < ArgumentSlotSize;
}

}  // namespace

void allocate_argument_vector() {
    for (int32_t k = 0; k < ArgumentCount; ++k) {
        argumentSlots[k][0] = '\0';
        argumentVector[k] = argumentSlots[k];
    }
    lastArgumentIndex = -1;
}

bool build_argument_vector(const PlayerSettings& s, const char* fileName) {
    // Both texts of unknown length are checked before any slot is written. For example, a
    // 255-character file name fails here because 255 >= 255.
    if (std::strlen(fileName) >= ArgumentSlotSize || std::strlen(s.outputFile) >= ArgumentSlotSize)
        return false;
    formatSlot(0, "kelvran");
    formatSlot(1, "-s");
    formatSlot(2, "%d", s.samplingRate);
    formatSlot(3, "-p");
    formatSlot(4, "%d", s.voices);
    formatSlot(5, "-C");
    formatSlot(6, "%d", s.controlRatio);
    formatSlot(7, "-O%c%c%c%c%c", s.output, s.bitness ? '1' : '8', s.encoding ? 'l' : 'U',
               s.stereo ? 'S' : 'M', s.signedSamples ? 'u' : 's');
    formatSlot(8, "-o");
    formatSlot(9, "%s", s.outputFile);
    formatSlot(10, "%s", fileName);
    // Arguments 0 to 10 are in use, so the last index is 10 and the engine is called with a count
    // of 11.
    lastArgumentIndex = FreshListArguments - 1;
    player_engine().playCount = 1;
    return true;
}

AppendResult append_argument(const char* fileName) {
    int32_t index = lastArgumentIndex.load() + 1;
    // With 255 slots and eleven built arguments, at most 244 names can be appended.
    if (index >= ArgumentCount || std::strlen(fileName) >= ArgumentSlotSize) return AppendResult::Full;
    if (player_engine().playCount.load() <= 0) return AppendResult::Closed;
    std::memcpy(argumentSlots[index], fileName, std::strlen(fileName) + 1);
    argumentVector[index] = argumentSlots[index];
    lastArgumentIndex = index;
    int32_t count = player_engine().playCount.load();
    // The count is raised only while it stays positive. A failed exchange reloads count, so if the
    // engine drops it to 0 the loop ends with 0 instead of reopening the list.
    while (count > 0 && !player_engine().playCount.compare_exchange_weak(count, count + 1)) {
    }
    if (count > 0) return AppendResult::Appended;
    // The engine left the list between the two looks; the slot is free again.
    lastArgumentIndex = index - 1;
    return AppendResult::Closed;
}
