// The bytes as a MIDI file: read, merged and prepared for playing (marks included). The
// reader's running status and parameter registers carry over from one input to the next, as
// they do from one file to the next in the player; the marks are cleared after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/instruments/patch_bank.h"
#include "engine/midi/midi_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

void clear_marks() {
    for (PatchBank** table : {toneBanks, drumSets})
        for (int b = 0; b < 128; ++b)
            if (table[b])
                for (PatchSlot& slot : table[b]->slots) slot.instrument = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz_setup(44100);
        // A few more banks, so that bank selects and drum set changes find some defined.
        toneBanks[8] = create_patch_bank();
        drumSets[25] = create_patch_bank();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;

    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    int32_t count = -1;
    int32_t samples = -1;
    SongEvent* events = load_song_events(stream, &count, &samples);
    std::fclose(stream);
    if (events) {
        // The array must end with EndOfSong at the song's length, times never falling.
        if (count < 1 || events[count - 1].kind != EndOfSong || events[count - 1].time != samples)
            std::abort();
        for (int32_t i = 1; i < count; ++i)
            if (events[i].time < events[i - 1].time) std::abort();
        std::free(events);
    }
    clear_marks();
    return 0;
}
