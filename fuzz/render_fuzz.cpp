// A whole render: a small patch and a small song, both taken from the bytes, played through
// the song loop into a discarding output with a few play commands injected.
//
// Layout of an input:
//   0      flags: bits 0-1 output rate (8000, 22050, 44100, 100 Hz), bit 2 mono, bit 3 fast
//          decay off, bit 4 fast panning, bit 5 unload instruments after the song, bit 6 the
//          patch is also the default instrument, bit 7 drum entries keep loop and envelope
//   1      control ratio (0: derived from the rate as the engine entry does)
//   2      polyphony, 1 + byte % MaxVoices
//   3      options of the tone bank entries (amplification, panning, fixed note, stripping)
//   4, 5   length of the patch, little-endian
//   6..9   play commands, one per poll of the song loop (see fuzz_set_commands)
//   then the patch, then the song.
// The song loop polls once per block of 4096 frames; after MaxPolls polls every poll stops
// the song, so an input renders at most about MaxPolls blocks however long its song is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "engine/instruments/instrument_loading.h"
#include "engine/playback/play_list.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t HeaderBytes = 10;
constexpr int32_t MaxPolls = 12;
const int32_t Rates[4] = {8000, 22050, 44100, 100};

char* copy_name(const char* name) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    std::strcpy(copy, name);
    return copy;
}

void map_slot(PatchSlot& slot, const char* name) {
    slot.patchName = copy_name(name);
    slot.fixedNote = slot.amplification = slot.panning = -1;
    slot.stripLoop = slot.stripEnvelope = slot.stripTail = -1;
}

// Tone bank 0 and drum set 0 play the patch everywhere (tone entries by the name without
// its extension, so that the loader's extension search runs); tone bank 1 maps only even
// programs, so odd ones fall back to bank 0; drum set 1 exists but maps nothing.
void map_banks(Configuration& configuration, uint8_t toneOptions, bool drumsKeep) {
    PatchBank** toneBanks = configuration.toneBanks;
    PatchBank** drumSets = configuration.drumSets;
    for (int i = 0; i < 128; ++i) {
        PatchSlot& tone = toneBanks[0]->slots[i];
        map_slot(tone, "fuzz");
        tone.amplification = (toneOptions & 0x01) ? (toneOptions * 7) % 801 : -1;
        tone.panning = (toneOptions & 0x02) ? (toneOptions * 13) % 128 : -1;
        tone.fixedNote = (toneOptions & 0x04) ? (toneOptions + i) % 128 : -1;
        tone.stripLoop = (toneOptions & 0x08) ? 1 : -1;
        tone.stripEnvelope = (toneOptions >> 4) % 3 - 1;
        tone.stripTail = (toneOptions & 0x40) ? 1 : -1;
        PatchSlot& drum = drumSets[0]->slots[i];
        map_slot(drum, "fuzz.pat");
        if (drumsKeep) drum.stripLoop = drum.stripEnvelope = 0;
    }
    toneBanks[1] = create_patch_bank(fuzz_interface());
    for (int i = 0; i < 128; i += 2) map_slot(toneBanks[1]->slots[i], "fuzz");
    drumSets[1] = create_patch_bank(fuzz_interface());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HeaderBytes) return 0;
    uint8_t flags = data[0];
    size_t patchSize = std::min<size_t>(data[4] | data[5] << 8, size - HeaderBytes);
    const uint8_t* patch = data + HeaderBytes;
    const uint8_t* song = patch + patchSize;
    size_t songSize = size - HeaderBytes - patchSize;

    int32_t rate = Rates[flags & 3];
    fuzz_setup(rate, flags & 0x04);
    if (!fuzz_write_file("fuzz.pat", patch, patchSize) ||
        !fuzz_write_file("song.mid", song, songSize))
        return 0;

    auto synth = std::make_unique<Synth>();
    auto player = std::make_unique<SongPlayer>();
    InterfaceMode& ui = fuzz_interface();
    SynthSettings& s = synth->settings;
    int32_t ratio = data[1] != 0 ? data[1] : rate / 2000;
    s.control_ratio = std::clamp(ratio, 1, 255);
    s.voices = 1 + data[2] % MaxVoices;
    s.fast_decay = !(flags & 0x08);
    s.fast_panning = flags & 0x10;
    s.unload_instruments = flags & 0x20;
    map_banks(synth->configuration, data[3], flags & 0x80);
    if (flags & 0x40) loadDefaultPatch(*synth, ui, rate, "fuzz.pat");

    fuzz_set_commands(data + 6, 4, MaxPolls);
    char name[] = "song.mid";
    char* names[] = {name};
    MidiRegisters registers;
    std::atomic<int32_t> playCount{1};
    PlayList list{*synth, *player, registers, fuzz_output(), ui, playCount};
    playFileList(list, names);
    return 0;
}
