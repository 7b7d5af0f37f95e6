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
#include "library/open_songs.h"
#include "veltrona/veltrona.h"

namespace {

// The name messages give a song read from memory, as "(stdin)" is the programs' for one read
// from standard input.
constexpr const char* MemorySongName = "(memory)";

// The registers of the library's reader, carried from one song read to the next.
MidiRegisters readerRegisters;

// Reads the song from `stream` (named `fileName` in messages), loads the instruments it needs
// and gives out its handle.
int32_t openSong(FILE* stream, const char* fileName, vt_song** handle) {
    LibraryEngine& engine = library_engine();
    auto song = std::make_unique<OpenSong>();
    struct Collecting {
        LibraryInterface& ui;
        Collecting(LibraryInterface& ui, std::vector<std::string>* texts) : ui(ui) {
            ui.songTexts = texts;
        }
        ~Collecting() { ui.songTexts = nullptr; }
    } collecting(engine.ui, &song->texts);

    NeededSlots needed;
    SongReading reading{engine.ui, fileName,           readerRegisters,       engine.output.rate,
                        engine.synth.settings, engine.synth.configuration, needed};
    song->events = load_song_events(reading, stream, &song->eventCount, &song->length);
    if (!song->events) {
        const char* report = engine.ui.lastReport();
        return fail(VT_ERROR_SONG, "%s", *report ? report : "The song could not be read.");
    }
    // Owned from here on, also should loading the instruments stop the engine.
    struct Events {
        SongEvent* events;
        ~Events() { std::free(events); }
    } events{song->events};
    song->missingInstruments =
        loadNeededInstruments(engine.synth, needed, engine.ui, engine.output.rate);
    events.events = nullptr;
    *handle = add_open_song(song.release());
    return VT_OK;
}

// A stream closed at the end of the call, also when the engine stops it.
struct OpenStream {
    FILE* stream;
    ~OpenStream() {
        if (stream) close_opened_file(stream);
    }
};

int32_t checkOpen(const vt_synth* synth, vt_song** handle) {
    if (!handle) return fail(VT_ERROR_ARGUMENT, "A song needs a place for its handle.");
    *handle = nullptr;
    if (!is_running_synth(synth)) return fail(VT_ERROR_ARGUMENT, "This engine is not running.");
    return VT_OK;
}

}  // namespace

extern "C" {

VT_API int vt_song_open_file(vt_synth* synth, const char* path, vt_song** song) {
    return run_call([&]() -> int32_t {
        if (int32_t status = checkOpen(synth, song); status != VT_OK) return status;
        if (!path) return fail(VT_ERROR_ARGUMENT, "vt_song_open_file needs a file name.");
        LibraryEngine& engine = library_engine();
        char found[FilePathSize];
        OpenStream file{
            open_along_path(engine.synth.configuration.searchPath, engine.ui, path, 2, found)};
        if (!file.stream) {
            const char* report = engine.ui.lastReport();
            return fail(VT_ERROR_FILE, "%s", *report ? report : "The song could not be opened.");
        }
        return openSong(file.stream, found, song);
    });
}

VT_API int vt_song_open_memory(vt_synth* synth, const void* bytes, size_t size, vt_song** song) {
    return run_call([&]() -> int32_t {
        if (int32_t status = checkOpen(synth, song); status != VT_OK) return status;
        if (!bytes && size > 0) return fail(VT_ERROR_ARGUMENT, "The song's bytes are missing.");
        // The stream only reads; it never writes into the caller's bytes.
        static char noBytes[1];
        void* start = size > 0 ? const_cast<void*>(bytes) : noBytes;
        FILE* stream = fmemopen(start, size, "rb");
        if (!stream) return fail(VT_ERROR_MEMORY, "%s: %s", MemorySongName, std::strerror(errno));
        OpenStream memory{stream};
        return openSong(memory.stream, MemorySongName, song);
    });
}

VT_API int vt_song_close(vt_song* handle) {
    return run_call([&]() -> int32_t {
        OpenSong* song = find_open_song(handle);
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_song_close: no such song is open.");
        close_open_song(song);
        return VT_OK;
    });
}

VT_API int vt_song_get_info(const vt_song* handle, vt_song_info* info) {
    return run_call([&]() -> int32_t {
        const OpenSong* song = find_open_song(handle);
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_song_get_info: no such song is open.");
        if (!info) return fail(VT_ERROR_ARGUMENT, "vt_song_get_info needs a place for the facts.");
        info->song_frames = song->length;
        info->total_frames = total_frames_of(*song);
        info->event_count = song->eventCount;
        info->text_count = int32_t(song->texts.size());
        info->missing_instruments = song->missingInstruments;
        return VT_OK;
    });
}

VT_API const char* vt_song_text(const vt_song* handle, int32_t index) {
    const char* text = nullptr;
    run_call([&]() -> int32_t {
        const OpenSong* song = find_open_song(handle);
        if (!song) return fail(VT_ERROR_ARGUMENT, "vt_song_text: no such song is open.");
        if (index < 0 || size_t(index) >= song->texts.size())
            return fail(VT_ERROR_ARGUMENT, "The song has no text %d.", int(index));
        text = song->texts[size_t(index)].c_str();
        return VT_OK;
    });
    return text;
}

}  // extern "C"
