// Live songs: songs without a file that play the MIDI messages a host sends them from code.
// The messages become the same events a file's would (engine/midi/midi_messages.h and the
// event preparation), queued in time order in front of an end record far away, and the song
// loop plays them as it plays a file's. An event always lands beyond the frames rendered ahead
// (the song's latency), so that it plays exactly as it would from a file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/instruments/instrument_loading.h"
#include "engine/midi/midi_messages.h"
#include "library/call_guard.h"
#include "library/library_objects.h"
#include "veltrona/veltrona.h"

namespace {

// Events a live song holds that have not played yet.
constexpr int32_t LiveEventCapacity = 8192;

// Frames a render may have produced beyond the song's position: the rest of a block the
// caller did not take (up to a block) and the limiter's look-ahead after it. An event sent
// for the next render plays this many frames later, where nothing is rendered yet.
int32_t latencyOf(const LibrarySong& song) {
    return MixBufferFrames + song.player.limiter.lookAheadFrames();
}

// Marks every slot the configuration maps: a live song may play any of them, and loading
// happens here, never while it renders.
void markEverySlot(const Configuration& configuration, NeededSlots& needed) {
    for (BankKind kind : {BankKind::Tone, BankKind::Drum}) {
        PatchBank* const* banks = configuration.banksOf(kind);
        for (size_t bank = 0; bank < 128; ++bank)
            for (size_t slot = 0; banks[bank] && slot < 128; ++slot)
                if (banks[bank]->slots[slot].patchName) needed.of(kind)[bank].set(slot);
    }
}

// The data bytes a message of status `status` carries (0x80-0xEF; 0xF1-0xFE); -1 for 0xF0,
// whose bytes run to its 0xF7.
int dataBytesOf(uint8_t status) {
    if (status < 0xF0) return has_second_data_byte(uint8_t((status >> 4) & 0x07)) ? 2 : 1;
    switch (status) {
    case 0xF0: return -1;
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;  // the other system common and the real-time messages
    }
}

// One message of the bytes a host sent: where it starts (its status byte, or its first data
// byte under running status) and how long it is.
struct MessageSpan {
    uint8_t status;
    size_t first;   // the first data byte
    size_t length;  // data bytes (for 0xF0: those up to and with its 0xF7)
};

// Goes through `bytes` message by message, calling `visit` with each; false (after a failure
// naming the fault) when the bytes are not whole MIDI messages. `running` is the running
// status before the bytes and after them.
template <class Visit>
bool forEachMessage(const uint8_t* bytes, size_t size, uint8_t& running, Visit&& visit) {
    for (size_t at = 0; at < size;) {
        uint8_t status = bytes[at];
        if (status & 0x80) {
            ++at;
        } else if (running) {
            status = running;
        } else {
            fail(VT_ERROR_ARGUMENT, "vt_song_send: byte %zu (0x%02X) is a data byte where a "
                 "status byte belongs.", at, status);
            return false;
        }
        size_t length = 0;
        if (int count = dataBytesOf(status); count >= 0) {
            length = size_t(count);
            if (at + length > size) {
                fail(VT_ERROR_ARGUMENT, "vt_song_send: the message of status 0x%02X is cut "
                     "short.", status);
                return false;
            }
            for (size_t i = at; i < at + length; ++i)
                if (bytes[i] & 0x80) {
                    fail(VT_ERROR_ARGUMENT, "vt_song_send: byte %zu (0x%02X) is a status byte "
                         "where a data byte belongs.", i, bytes[i]);
                    return false;
                }
        } else {
            const void* end = std::memchr(bytes + at, 0xF7, size - at);
            if (!end) {
                fail(VT_ERROR_ARGUMENT, "vt_song_send: a system exclusive message without its "
                     "closing 0xF7.");
                return false;
            }
            length = size_t(static_cast<const uint8_t*>(end) - bytes) + 1 - at;
        }
        // Channel messages set the running status, system common messages clear it, and the
        // real-time ones (0xF8 and above) leave it alone.
        if (status < 0xF0)
            running = status;
        else if (status < 0xF8)
            running = 0;
        visit(MessageSpan{status, at, length});
        at += length;
    }
    return true;
}

// Puts `event` among the song's events not yet played, after those of its time or earlier.
void queueEvent(LibrarySong& song, const SongEvent& event) {
    SongEvent* end = song.liveEvents.get() + song.liveEventCount;  // past the end record
    SongEvent* at = std::upper_bound(
        song.player.nextEvent, end - 1, event.time,
        [](int32_t time, const SongEvent& queued) { return time < queued.time; });
    std::memmove(at + 1, at, sizeof(SongEvent) * size_t(end - at));
    *at = event;
    ++song.liveEventCount;
}

// Moves the events not yet played to the array's start, so that the array's room is free.
void dropPlayedEvents(LibrarySong& song) {
    SongEvent* first = song.liveEvents.get();
    SongEvent* next = song.player.nextEvent;
    int32_t waiting = song.liveEventCount - int32_t(next - first);
    std::memmove(first, next, sizeof(SongEvent) * size_t(waiting));
    song.liveEventCount = waiting;
    song.player.songEvents = first;
    song.player.nextEvent = first;
}

}  // namespace

extern "C" {

VT_API int vt_song_open_live(vt_synth* handle, vt_song** song) {
    return run_call([&]() -> int32_t {
        std::shared_ptr<LibrarySynth> synth;
        if (int32_t status = findSynth(handle, song, &synth); status != VT_OK) return status;
        auto opened = std::make_unique<LibrarySong>(*synth);
        LibrarySong& live = *opened;
        live.live = true;
        live.name = "(live)";
        live.liveChoices = ChannelChoices(synth->synth.settings.default_program);
        live.liveEvents = std::make_unique<SongEvent[]>(size_t(LiveEventCapacity) + 1);
        // It ends only where a song's time does, after about 13 hours at 44100 Hz.
        live.length = MaxSongFrames;
        live.liveEvents[0] = {MaxSongFrames, 0, EndOfSong, 0, 0};
        live.liveEventCount = 1;

        auto needed = std::make_unique<NeededSlots>();
        markEverySlot(synth->synth.configuration, *needed);
        live.missingInstruments =
            loadNeededInstruments(synth->synth, *needed, live.ui, synth->rate);
        live.instruments = std::make_unique<InstrumentView>(synth->synth);
        live.synth = synth;
        setUpPlayer(live.player, live.settings, live.instruments->table(), live.output, live.ui);
        startSong(live.player, live.liveEvents.get(), live.length);
        return registerSong(synth, std::move(opened), song);
    });
}

VT_API int vt_song_send(vt_song* handle, int32_t frame_offset, const void* bytes, size_t size) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_send", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        if (!song->live)
            return fail(VT_ERROR_STATE, "vt_song_send: the song plays a file; messages go to "
                        "a live song (vt_song_open_live).");
        if (!bytes || size == 0)
            return fail(VT_ERROR_ARGUMENT, "vt_song_send needs the bytes of a message.");
        int64_t time = int64_t(song->position) + latencyOf(*song) + frame_offset;
        if (frame_offset < 0 || time >= song->length)
            return fail(VT_ERROR_ARGUMENT, "vt_song_send: the frame offset %d is out of range.",
                        int(frame_offset));

        // The bytes are checked whole first, so that a bad message queues nothing.
        auto* message = static_cast<const uint8_t*>(bytes);
        uint8_t running = song->liveStatus;
        int32_t count = 0;
        if (!forEachMessage(message, size, running, [&](const MessageSpan&) { ++count; }))
            return VT_ERROR_ARGUMENT;
        dropPlayedEvents(*song);
        if (song->liveEventCount - 1 + count > LiveEventCapacity)
            return fail(VT_ERROR_STATE, "vt_song_send: %d events wait to be played already; "
                        "render some first.", int(song->liveEventCount - 1));

        NeededSlots unused;  // every slot was loaded at the opening
        const Synth& synth = song->synth->synth;
        forEachMessage(message, size, song->liveStatus, [&](const MessageSpan& span) {
            SongEvent event{};
            if (span.status == 0xF0) {
                event = system_exclusive_event(message + span.first, uint32_t(span.length));
            } else if (span.status < 0xF0) {
                song->liveRegisters.runningChannel = uint8_t(span.status & 0x0F);
                uint8_t kind = uint8_t((span.status >> 4) & 0x07);
                uint8_t second = span.length > 1 ? message[span.first + 1] : 0;
                event = channel_message_event(song->ui, song->liveRegisters, kind,
                                              message[span.first], second);
            }
            if (event.kind == NoEvent) return;
            event.time = int32_t(time);
            if (prepare_event(song->ui, song->settings, synth.configuration, unused,
                              song->liveChoices, event))
                queueEvent(*song, event);
        });
        return VT_OK;
    });
}

VT_API int32_t vt_song_latency(const vt_song* handle) {
    return run_call([&]() -> int32_t {
        std::unique_lock<std::mutex> hold;
        std::shared_ptr<LibrarySong> song = lock_song(handle, "vt_song_latency", &hold);
        if (!song) return VT_ERROR_ARGUMENT;
        return song->live ? latencyOf(*song) : 0;
    });
}

}  // extern "C"
