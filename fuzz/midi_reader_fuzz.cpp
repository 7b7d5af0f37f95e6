// The bytes as a MIDI file: read, merged and prepared for playing (marks included). The
// reader's running status and parameter registers carry over from one input to the next, as
// they do from one file to the next in the player.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/midi/midi_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

MidiRegisters registers;

// Banks 0 and a few more, so that bank selects and drum set changes find some defined.
Configuration& configuration() {
    static Configuration& banks = [] () -> Configuration& {
        auto* made = new Configuration;
        made->toneBanks[8] = create_patch_bank(fuzz_interface());
        made->drumSets[25] = create_patch_bank(fuzz_interface());
        return *made;
    }();
    return banks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (fuzz_setup(44100), true);
    (void)ready;
    if (size == 0) return 0;

    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    int32_t count = -1;
    int32_t samples = -1;
    SynthSettings settings;
    NeededSlots needed;
    SongReading reading{fuzz_interface(), "fuzz.mid", registers, 44100, settings,
                        configuration(),  needed};
    SongEvent* events = load_song_events(reading, stream, &count, &samples);
    std::fclose(stream);
    if (events) {
        // The array must end with EndOfSong at the song's length, times never falling.
        if (count < 1 || events[count - 1].kind != EndOfSong || events[count - 1].time != samples)
            std::abort();
        for (int32_t i = 1; i < count; ++i)
            if (events[i].time < events[i - 1].time) std::abort();
        std::free(events);
    }
    return 0;
}
