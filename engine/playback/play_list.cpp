#include "engine/playback/play_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/midi/midi_reader.h"

namespace {

// True when `index` was the list's last file. The bound is re-read at every step: the player
// window appends names while the list plays. The list ends by closing the count (0) in the
// same atomic step that finds it unchanged, so a name appended just before is played, and one
// appended after finds the list closed and is kept by the window for a list of its own.
bool closeListAfter(std::atomic<int32_t>& playCount, int32_t index) {
    int32_t count = playCount.load();
    while (index >= count - 1)
        if (playCount.compare_exchange_weak(count, 0)) return true;
    return false;
}

}  // namespace

void playFileList(PlayList& list, char** names) {
    int32_t index = 0;
    list.unplayedFiles = 0;
    for (;;) {
        int32_t result = playFile(list, names[index]);
        if (result == ResultFailed) ++list.unplayedFiles;
        if (result == CommandStop) break;
        if (result == CommandPreviousFile) {
            if (index > 0) --index;
            continue;
        }
        if (closeListAfter(list.playCount, index)) break;
        ++index;
    }
    list.output.close();
    list.ui.close();
}

int32_t playFile(PlayList& list, const char* name) {
    Synth& synth = list.synth;
    InterfaceMode& ui = list.ui;
    ui.notice("MIDI file: %s", name);
    bool fromStdin = std::strcmp(name, "-") == 0;
    char path[FilePathSize];
    FILE* stream;
    if (fromStdin) {
        stream = stdin;
        std::strcpy(path, "(stdin)");
    } else {
        stream = open_along_path(synth.configuration.searchPath, ui, name, 2, path,
                                 list.onlyRegularSongs ? OpenedFiles::RegularOnly : OpenedFiles::Any);
        if (!stream) return ResultFailed;
    }
    ui.showFileName(path);

    NeededSlots needed;
    SongReading reading{ui,
                        path,
                        list.readerRegisters,
                        list.output.rate,
                        synth.settings,
                        synth.configuration,
                        needed};
    int32_t eventCount = 0;
    int32_t length = 0;
    SongEvent* events = load_song_events(reading, stream, &eventCount, &length);
    if (!fromStdin) close_opened_file(stream);
    if (!events) return ResultFailed;

    ui.message(EngineReport, 2, "%d supported events, %d samples", eventCount, length);
    ui.notice("%d supported events, %d samples", eventCount, length);
    ui.showTotalTime(length);
    ui.showMasterVolume(synth.settings.amplification);

    loadNeededInstruments(synth, needed, ui, list.output.rate);
    setUpPlayer(list.player, synth, list.output, ui);
    int32_t result = playSong(list.player, events, eventCount, length);
    if (synth.settings.unload_instruments) freeBankInstruments(synth);
    std::free(events);
    return result;
}
