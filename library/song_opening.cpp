// Opening songs from files and from memory, closing them, and what the caller may ask about
// them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/config/file_search.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/midi/midi_reader.h"
#include "library/call_guard.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

// The name messages give a song read from memory, as "(stdin)" is the programs' for one read
// from standard input.
constexpr const char* MemorySongName = "(memory)";

// A stream closed at the end of the call, also when the engine stops it.
struct OpenStream {
    FILE* stream;
    ~OpenStream() {
        if (stream) close_opened_file(stream);
    }
};

// Reads the song from `stream` (named `fileName` in messages), loads the instruments it needs
// into its synth, takes its view of them and gives out its handle. Each song is read with
// registers of its own: nothing carries from one song to the next.
int32_t openSong(const std::shared_ptr<LibrarySynth>& synth, std::unique_ptr<LibrarySong> song,
                 FILE* stream, const char* fileName, vt_song** handle) {
    // The song's texts are collected while it is read; the interface is the song's own, so it
    // goes with the song should the read fail.
    LibraryInterface& ui = song->ui;
    ui.songTexts = &song->texts;

    MidiRegisters registers;
    NeededSlots needed;
    SongReading reading{ui,        fileName,        registers, synth->rate, synth->synth.settings,
                        synth->synth.configuration, needed};
    song->events = load_song_events(reading, stream, &song->eventCount, &song->length);
    if (!song->events) {
        const char* report = ui.lastReport();
        return fail(VT_ERROR_SONG, "%s", *report ? report : "The song could not be read.");
    }
    ui.songTexts = nullptr;
    song->missingInstruments = loadNeededInstruments(synth->synth, needed, ui, synth->rate);
    song->instruments = std::make_unique<InstrumentView>(synth->synth);
    song->synth = synth;
    setUpPlayer(song->player, song->settings, song->instruments->table(), song->output, ui);
    startSong(song->player, song->events, song->length);

    uint64_t number = next_handle_number();
    std::shared_ptr<LibrarySong> opened = std::move(song);
    {
        std::lock_guard<std::mutex> hold(synth->songsLock);
        if (synth->ended) return fail(VT_ERROR_ARGUMENT, "This synth has ended meanwhile.");
        synth->songs.push_back(number);
        song_handles().add(number, std::move(opened));
    }
    *handle = handle_of<vt_song>(number);
    return VT_OK;
}

// The synth of a handle, or a failure with nothing written.
int32_t findSynth(const vt_synth* handle, const vt_song* const* song,
                  std::shared_ptr<LibrarySynth>* synth) {
    if (!song) return fail(VT_ERROR_ARGUMENT, "A song needs a place for its handle.");
    *synth = synth_handles().find(number_of(handle));
    if (!*synth) return fail(VT_ERROR_ARGUMENT, "This synth is not running.");
    return VT_OK;
}

}  // namespace

extern "C" {

VT_API int vt_song_open_file(vt_synth* handle, const char* path, vt_song** song) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySynth> synth;
        if (int32_t status = findSynth(handle, song, &synth); status != VT_OK) return status;
        if (!path) return fail(VT_ERROR_ARGUMENT, "vt_song_open_file needs a file name.");
        auto opened = std::make_unique<LibrarySong>(*synth);
        char found[FilePathSize];
        OpenStream file{open_along_path(synth->synth.configuration.searchPath, opened->ui, path,
                                        2, found)};
        if (!file.stream) {
            const char* report = opened->ui.lastReport();
            return fail(VT_ERROR_FILE, "%s", *report ? report : "The song could not be opened.");
        }
        return openSong(synth, std::move(opened), file.stream, found, song);
    });
}

VT_API int vt_song_open_memory(vt_synth* handle, const void* bytes, size_t size, vt_song** song) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySynth> synth;
        if (int32_t status = findSynth(handle, song, &synth); status != VT_OK) return status;
        if (!bytes && size > 0) return fail(VT_ERROR_ARGUMENT, "The song's bytes are missing.");
        // The stream only reads; it never writes into the caller's bytes.
        static char noBytes[1];
        void* start = size > 0 ? const_cast<void*>(bytes) : noBytes;
        FILE* stream = fmemopen(start, size, "rb");
        if (!stream) return fail(VT_ERROR_MEMORY, "%s: %s", MemorySongName, std::strerror(errno));
        OpenStream memory{stream};
        return openSong(synth, std::make_unique<LibrarySong>(*synth), memory.stream,
                        MemorySongName, song);
    });
}

VT_API int vt_song_close(vt_song* handle) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySong> song = song_handles().take(number_of(handle));
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_song_close: no such song is open.");
        close_song(*song, number_of(handle));
        return VT_OK;
    });
}

VT_API int vt_song_get_info(const vt_song* handle, vt_song_info* info) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_get_info", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (!info) return fail(VT_ERROR_ARGUMENT, "vt_song_get_info needs a place for the facts.");
        info->song_frames = song->length;
        info->total_frames = song->totalFrames();
        info->event_count = song->eventCount;
        info->text_count = int32_t(song->texts.size());
        info->missing_instruments = song->missingInstruments;
        return VT_OK;
    });
}

VT_API const char* vt_song_text(const vt_song* handle, int32_t index) {
    const char* text = nullptr;
    run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_text", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (index < 0 || size_t(index) >= song->texts.size())
            return fail(VT_ERROR_ARGUMENT, "The song has no text %d.", int(index));
        text = song->texts[size_t(index)].c_str();
        return VT_OK;
    });
    return text;
}

}  // extern "C"
