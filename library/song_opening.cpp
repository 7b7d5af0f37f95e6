// Opening songs from files and from memory, closing them, and what the caller may ask about
// them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Reads the song's events from its bytes on its timeline, with registers of its own (nothing
// carries from one song to the next), into `events`, `length` and `texts`, which are left as
// they were after a failure. The slots its notes need go to `needed`.
int32_t readEvents(const LibrarySynth& synth, LibrarySong& song, NeededSlots& needed) {
    FILE* stream = fmemopen(song.bytes.empty() ? const_cast<char*>("") : song.bytes.data(),
                            song.bytes.size(), "rb");
    if (!stream)
        return fail(VT_ERROR_MEMORY, "%s: %s", song.name.c_str(), std::strerror(errno));
    OpenStream memory{stream};
    // The song's texts are collected while it is read; the interface is the song's own.
    LibraryInterface& ui = song.ui;
    std::vector<std::string> texts;
    std::vector<StoredText> storedTexts;
    ui.songTexts = &texts;
    MidiRegisters registers;
    SongReading reading{ui,     song.name.c_str(),   registers,           synth.rate,
                        synth.synth.settings, synth.synth.configuration, needed,
                        song.fileTimeline,    &storedTexts};
    int32_t eventCount = 0, length = 0;
    SongEvent* events = load_song_events(reading, stream, &eventCount, &length);
    ui.songTexts = nullptr;
    if (!events) {
        const char* report = ui.lastReport();
        return fail(VT_ERROR_SONG, "%s", *report ? report : "The song could not be read.");
    }
    std::free(song.events);
    song.events = events;
    song.eventCount = eventCount;
    song.length = length;
    song.texts = std::move(texts);
    // Read again on another timeline, the same texts only move: their bytes stay where the
    // caller was given them.
    if (song.storedTexts.size() == storedTexts.size()) {
        for (size_t i = 0; i < storedTexts.size(); ++i)
            song.storedTexts[i].frame = storedTexts[i].frame;
    } else {
        song.storedTexts = std::move(storedTexts);
    }
    return VT_OK;
}

// Reads the song from `bytes` (named `fileName` in messages), loads the instruments it needs
// into its synth, takes its view of them and gives out its handle.
int32_t openSong(const std::shared_ptr<LibrarySynth>& synth, std::unique_ptr<LibrarySong> song,
                 std::string bytes, const char* fileName, vt_song** handle) {
    song->bytes = std::move(bytes);
    song->name = fileName;
    NeededSlots needed;
    if (int32_t status = readEvents(*synth, *song, needed); status != VT_OK) return status;
    LibraryInterface& ui = song->ui;
    song->missingInstruments = loadNeededInstruments(synth->synth, needed, ui, synth->rate);
    song->instruments = std::make_unique<InstrumentView>(synth->synth);
    song->synth = synth;
    setUpPlayer(song->player, song->settings, song->instruments->table(), song->output, ui);
    startSong(song->player, song->events, song->length);

    return registerSong(synth, std::move(song), handle);
}

// The whole of a stream, or a failure naming `fileName`.
int32_t readAll(FILE* stream, const char* fileName, std::string* bytes) {
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, stream)) > 0) bytes->append(chunk, count);
    if (std::ferror(stream))
        return fail(VT_ERROR_FILE, "%s: %s", fileName, std::strerror(errno));
    return VT_OK;
}

}  // namespace

int32_t findSynth(const vt_synth* handle, const vt_song* const* song,
                  std::shared_ptr<LibrarySynth>* synth) {
    if (!song) return fail(VT_ERROR_ARGUMENT, "A song needs a place for its handle.");
    *synth = synth_handles().find(number_of(handle));
    if (!*synth) return fail(VT_ERROR_ARGUMENT, "This synth is not running.");
    return VT_OK;
}

int32_t registerSong(const std::shared_ptr<LibrarySynth>& synth,
                     std::unique_ptr<LibrarySong> song, vt_song** handle) {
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
        std::string bytes;
        if (int32_t status = readAll(file.stream, found, &bytes); status != VT_OK) return status;
        return openSong(synth, std::move(opened), std::move(bytes), found, song);
    });
}

VT_API int vt_song_open_memory(vt_synth* handle, const void* bytes, size_t size, vt_song** song) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySynth> synth;
        if (int32_t status = findSynth(handle, song, &synth); status != VT_OK) return status;
        if (!bytes && size > 0) return fail(VT_ERROR_ARGUMENT, "The song's bytes are missing.");
        std::string copy(static_cast<const char*>(bytes), size);
        return openSong(synth, std::make_unique<LibrarySong>(*synth), std::move(copy),
                        MemorySongName, song);
    });
}

VT_API int vt_song_set_timeline(vt_song* handle, int32_t timeline) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_set_timeline", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (song->live)
            return fail(VT_ERROR_STATE, "vt_song_set_timeline: a live song has no file.");
        if (timeline != VT_TIMELINE_PLAYER && timeline != VT_TIMELINE_FILE)
            return fail(VT_ERROR_ARGUMENT, "vt_song_set_timeline: %d is no timeline.",
                        int(timeline));
        bool before = song->fileTimeline;
        song->fileTimeline = timeline == VT_TIMELINE_FILE;
        // The same events are read, so the same instruments play them: nothing loads.
        NeededSlots needed;
        if (int32_t status = readEvents(*song->synth, *song, needed); status != VT_OK) {
            song->fileTimeline = before;
            return status;
        }
        setLoop(song->player, 0, 0);
        song->output.dropKeptFrames();
        startSong(song->player, song->events, song->length);
        song->position = 0;
        song->ended = false;
        return VT_OK;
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

VT_API int vt_song_get_text(const vt_song* handle, int32_t index, vt_song_text_info* info) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_get_text", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (!info)
            return fail(VT_ERROR_ARGUMENT, "vt_song_get_text needs a place for the text.");
        if (info->size < sizeof(vt_song_text_info))
            return fail(VT_ERROR_ARGUMENT, "vt_song_get_text: the record's size is %zu: set it "
                        "to sizeof(vt_song_text_info) (at least %zu).", info->size,
                        sizeof(vt_song_text_info));
        if (index < 0 || size_t(index) >= song->storedTexts.size())
            return fail(VT_ERROR_ARGUMENT, "The song has no text %d.", int(index));
        const StoredText& text = song->storedTexts[size_t(index)];
        // A larger record of a later version keeps the fields this one does not know.
        info->frame = text.frame;
        info->kind = text.kind;
        info->bytes = text.bytes.c_str();
        info->length = text.bytes.size();
        return VT_OK;
    });
}

}  // extern "C"
