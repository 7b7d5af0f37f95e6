#include "engine/midi/midi_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/midi/event_timing.h"
#include "engine/midi/midi_messages.h"

namespace {

// Returned by read_midi_event at the end of a track.
SongEventNode* const EndOfTrackMarker = reinterpret_cast<SongEventNode*>(intptr_t(-1));

// One read of a song: the stream (never closed here), the list being built, the current track
// time, and the registers it carries over.
struct Reader {
    InterfaceMode& ui;
    const char* fileName;
    MidiRegisters& registers;
    FILE* input;
    bool markTrackEnds;  // each End of Track leaves a TrackEnd node, for the file's timeline
    std::vector<StoredText>* storedTexts;  // null: texts are only reported
    // The list being built: its head node, its last node (where a format 2 track starts) and
    // its length, head included.
    SongEventNode* listHead = nullptr;
    SongEventNode* listTail = nullptr;
    int32_t nodeCount = 0;
    // Ticks from the start of the song to the current event of the track being read.
    int32_t trackTime = 0;

    // A read left by a fatal stop (the library unwinds it) leaves no list behind.
    ~Reader() { free_song_event_nodes(listHead); }
};

SongEventNode* read_midi_event(Reader& r);

// Labels of the text meta events by type (1 to 15).
const char* const TextLabels[16] = {
    "",
    "Text: ",
    "Copyright: ",
    "Track name: ",
    "Instrument: ",
    "Lyric: ",
    "Marker: ",
    "Cue point: ",
    "Text event: ", "Text event: ", "Text event: ", "Text event: ",
    "Text event: ", "Text event: ", "Text event: ", "Text event: ",
};

// What to say about a read that came up short: the system's text when the stream reports an
// error, otherwise the end of the file.
const char* read_failure_text(Reader& r) {
    return std::ferror(r.input) ? std::strerror(errno) : "unexpected end of file";
}

bool read_exactly(Reader& r, void* buffer, size_t count) {
    return std::fread(buffer, 1, count, r.input) == count;
}

int32_t big_endian_32(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                   uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]));
}

// A data byte whose read is not checked: at the end of the file it comes out as 0x7F, and the
// next status byte's read reports the end.
uint8_t read_data_byte(Reader& r) { return uint8_t(std::getc(r.input) & 0x7F); }

// Seven bits per byte, most significant first, bit 7 set on every byte but the last. No limit
// on the number of bytes (the sum simply wraps at 32 bits); the end of the file ends it.
uint32_t read_variable_length(Reader& r) {
    uint32_t value = 0;
    for (;;) {
        int byte = std::getc(r.input);
        if (byte == EOF) return value;
        value += uint32_t(byte & 0x7F);
        if (!(byte & 0x80)) return value;
        value <<= 7;
    }
}

// skip_bytes reports every short chunk and goes on; a length that runs past the end of the
// file may claim up to 4 GiB, so stop after the first short chunk instead of reporting
// millions of them. Until then this reads exactly what skip_bytes would.
void skip_input(Reader& r, uint32_t count) {
    while (count > 0) {
        uint32_t chunk = count < 1024 ? count : 1024;
        skip_bytes(r.ui, r.fileName, r.input, chunk);
        if (std::feof(r.input) || std::ferror(r.input)) return;
        count -= chunk;
    }
}

SongEventNode* new_node(Reader& r, SongEventKind kind, uint8_t a, uint8_t b = 0) {
    auto* node = static_cast<SongEventNode*>(checked_alloc(r.ui, sizeof(SongEventNode)));
    node->event = {r.trackTime, r.registers.runningChannel, uint8_t(kind), a, b};
    node->next = nullptr;
    return node;
}

// A node for a decoded message at the current track time; null for one of kind NoEvent.
SongEventNode* node_of(Reader& r, SongEvent event) {
    if (event.kind == NoEvent) return nullptr;
    SongEventNode* node = new_node(r, NoEvent, 0);
    event.time = r.trackTime;
    node->event = event;
    return node;
}

// Reports a text meta event; when the read keeps texts, stores it too and returns the node
// that marks its place (null otherwise).
SongEventNode* report_text_event(Reader& r, int type, uint32_t length) {
    // A text the allocation limit cannot hold is passed over like any other meta event
    // rather than ending the process.
    if (length > CheckedAllocLimit) {
        r.ui.message(EngineReport, 3, "(Meta event type 0x%02x, length %ld)", type,
                     long(length));
        skip_input(r, length);
        return nullptr;
    }
    SongEventNode* place = nullptr;
    auto* text = static_cast<char*>(checked_alloc_with_extra(r.ui, length, 1));
    if (read_exactly(r, text, length)) {
        if (r.storedTexts) {
            // Node counts are far below 2^24, the room the index has in a node.
            auto index = uint32_t(r.storedTexts->size());
            r.storedTexts->push_back({0, uint8_t(type), std::string(text, length)});
            place = new_node(r, TextPlace, uint8_t(index >> 8), uint8_t(index >> 16));
            place->event.channel = uint8_t(index);
        }
        for (uint32_t i = 0; i < length; ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x20 || byte >= 0x80) text[i] = '.';
        }
        text[length] = '\0';
        r.ui.message(SongText, 1, "%s%s", TextLabels[type], text);
    }
    std::free(text);
    return place;
}

// A system exclusive message (0xF0) of `length` bytes: a node for the resets and the master
// volume, null for anything else (passed over).
SongEventNode* system_exclusive(Reader& r, uint32_t length) {
    // The messages the engine knows are short; longer ones (sample dumps, bulk data) are
    // passed over unread.
    uint8_t message[16];
    if (length > sizeof message) {
        skip_input(r, length);
        return nullptr;
    }
    if (!read_exactly(r, message, length)) {
        // Reported as a skip that came up short would be.
        r.ui.message(EngineReport, 0, "%s: skip: %s", r.fileName, read_failure_text(r));
        return nullptr;
    }
    return node_of(r, system_exclusive_event(message, length));
}

// A track of a format 0 or 1 file, read on its own before the tracks are merged.
struct TrackChain {
    SongEventNode* first;
    SongEventNode* last;
};

// Merges two time-ordered chains into one. At equal times the nodes of `earlier` (an earlier
// track) come first, as a sequencer plays the tracks; each chain keeps its own order.
SongEventNode* merge_chains(SongEventNode* earlier, SongEventNode* later) {
    SongEventNode start;
    SongEventNode* end = &start;
    while (earlier && later) {
        SongEventNode*& from = later->event.time < earlier->event.time ? later : earlier;
        end->next = from;
        end = from;
        from = from->next;
    }
    end->next = earlier ? earlier : later;
    return start.next;
}

// Merges tracks [first, last) into one list ordered by time, earlier tracks first at equal
// times, pairwise, so that every node takes part in about log2(tracks) merges rather than
// walking the whole list once per track, which a file of many tracks would make last for
// minutes.
SongEventNode* merge_tracks(const TrackChain* tracks, int first, int last) {
    if (last - first == 1) return tracks[first].first;
    int middle = first + (last - first) / 2;
    return merge_chains(merge_tracks(tracks, first, middle), merge_tracks(tracks, middle, last));
}

// Reads one track chunk. Format 2 tracks are appended to the list, each starting at the time
// of the list's last node; the tracks of formats 0 and 1 start at time 0 and are read into
// `chain`, to be merged once all are read. On failure the nodes of this track are freed.
bool read_track(Reader& r, uint16_t format, TrackChain& chain) {
    chain = {nullptr, nullptr};
    r.trackTime = format == 2 ? r.listTail->event.time : 0;

    char identifier[4];
    uint8_t lengthBytes[4];  // not used: the track ends at its end-of-track event
    if (!read_exactly(r, identifier, 4) || !read_exactly(r, lengthBytes, 4)) {
        r.ui.message(EngineReport, 0, "%s: Can't read track header.", r.fileName);
        return false;
    }
    if (std::memcmp(identifier, "MTrk", 4) != 0) {
        r.ui.message(EngineReport, 0, "%s: Corrupt MIDI file.", r.fileName);
        return false;
    }
    for (bool ended = false; !ended;) {
        SongEventNode* node = read_midi_event(r);
        if (node == EndOfTrackMarker) {
            if (!r.markTrackEnds) return true;
            node = new_node(r, TrackEnd, 0);
            ended = true;
        }
        // The head node counts too: the message speaks of the file's own events.
        if (node && r.nodeCount >= MaxSongNodes) {
            std::free(node);
            node = nullptr;
            r.ui.message(EngineReport, 0, "%s: More than %d events, too many to play.",
                         r.fileName, int(MaxSongNodes - 1));
        }
        if (!node) {
            free_song_event_nodes(chain.first);
            chain = {nullptr, nullptr};
            return false;
        }
        // A track's times never fall, so its events stay in file order at the end.
        if (format == 2) {
            r.listTail->next = node;
            r.listTail = node;
        } else {
            (chain.last ? chain.last->next : chain.first) = node;
            chain.last = node;
        }
        ++r.nodeCount;
    }
    return true;
}

// A RIFF MIDI file (.rmi) carries a Standard MIDI File as its "data" chunk. After the RIFF
// header has been read, skips to that chunk's contents and reads the identifier and length of
// the chunk that starts there; false when the file has no "data" chunk.
bool enter_riff_data(Reader& r, char identifier[4], uint8_t lengthBytes[4]) {
    char form[4];
    if (!read_exactly(r, form, 4) || std::memcmp(form, "RMID", 4) != 0) return false;
    for (;;) {
        if (!read_exactly(r, identifier, 4) || !read_exactly(r, lengthBytes, 4)) return false;
        uint32_t length = uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 |
                          uint32_t(lengthBytes[2]) << 16 | uint32_t(lengthBytes[3]) << 24;
        if (std::memcmp(identifier, "data", 4) == 0)
            return read_exactly(r, identifier, 4) && read_exactly(r, lengthBytes, 4);
        skip_input(r, length + (length & 1));  // chunks are padded to an even length
        if (std::feof(r.input) || std::ferror(r.input)) return false;
    }
}

// Reads the next event of the current track: a new node (allocated with checked_alloc, time
// in ticks), EndOfTrackMarker, or null after a reported read failure. The only routine that
// interprets MIDI messages.
SongEventNode* read_midi_event(Reader& r) {
    for (;;) {
        // Skipped events advance the time too. A time past the 32-bit range (only garbage
        // gets there) stays at its largest value, so times never go backwards.
        int64_t time = int64_t(r.trackTime) + read_variable_length(r);
        r.trackTime = time > INT32_MAX ? INT32_MAX : int32_t(time);

        int byte = std::getc(r.input);
        if (byte == EOF) {
            r.ui.message(EngineReport, 0, "%s: read_midi_event: %s", r.fileName,
                         read_failure_text(r));
            return nullptr;
        }

        if (byte == 0xF0) {
            if (SongEventNode* node = system_exclusive(r, read_variable_length(r))) return node;
            continue;
        }
        if (byte == 0xF7) {  // a continued or escaped message: nothing the engine acts on
            skip_input(r, read_variable_length(r));
            continue;
        }

        if (byte == 0xFF) {
            int type = std::getc(r.input) & 0xFF;
            uint32_t length = read_variable_length(r);
            if (type >= 1 && type <= 15) {
                if (SongEventNode* place = report_text_event(r, type, length)) return place;
                continue;
            }
            if (type == 0x2F) return EndOfTrackMarker;
            if (type == 0x51) {
                // Always three bytes, whatever the length says.
                auto high = uint8_t(std::getc(r.input));
                auto middle = uint8_t(std::getc(r.input));
                auto low = uint8_t(std::getc(r.input));
                SongEventNode* node = new_node(r, Tempo, high, middle);
                node->event.channel = low;
                return node;
            }
            r.ui.message(EngineReport, 3, "(Meta event type 0x%02x, length %ld)", type,
                         long(length));
            skip_input(r, length);
            continue;
        }

        uint8_t first;
        if (byte & 0x80) {
            r.registers.runningChannel = uint8_t(byte & 0x0F);
            r.registers.runningKind = uint8_t((byte >> 4) & 0x07);
            first = read_data_byte(r);
        } else {
            first = uint8_t(byte);
        }

        uint8_t kind = r.registers.runningKind;
        if (kind == 7) {
            // 0xF1-0xF6 and 0xF8-0xFE: the byte after it was taken as a data byte above.
            r.ui.message(EngineReport, 0, "*** Can't happen: status 0x%02X, channel 0x%02X",
                         r.registers.runningKind, r.registers.runningChannel);
            continue;
        }
        uint8_t second = has_second_data_byte(kind) ? read_data_byte(r) : 0;
        if (SongEventNode* node =
                node_of(r, channel_message_event(r.ui, r.registers, kind, first, second)))
            return node;
    }
}

// Frees the list the reader is building; its head becomes none.
void free_song_event_list(Reader& r) {
    free_song_event_nodes(r.listHead);
    r.listHead = nullptr;
    r.listTail = nullptr;
}

}  // namespace

void free_song_event_nodes(SongEventNode* head) {
    while (head) {
        SongEventNode* next = head->next;
        std::free(head);
        head = next;
    }
}

SongEventNode* read_song_event_list(const SongReading& reading, FILE* stream, int32_t* count,
                                    int32_t* division) {
    Reader r{reading.ui,   reading.fileName,     reading.registers,
             stream,       reading.fileTimeline, reading.storedTexts};

    char identifier[4];
    uint8_t lengthBytes[4];
    bool headerRead = read_exactly(r, identifier, 4) && read_exactly(r, lengthBytes, 4);
    if (headerRead && std::memcmp(identifier, "RIFF", 4) == 0)
        headerRead = enter_riff_data(r, identifier, lengthBytes);
    if (!headerRead) {
        if (std::ferror(r.input))
            r.ui.message(EngineReport, 0, "%s: %s", r.fileName, std::strerror(errno));
        else
            r.ui.message(EngineReport, 0, "%s: Not a MIDI file!", r.fileName);
        return nullptr;
    }
    int32_t headerLength = big_endian_32(lengthBytes);
    if (std::memcmp(identifier, "MThd", 4) != 0 || headerLength < 6) {
        r.ui.message(EngineReport, 0, "%s: Not a MIDI file!", r.fileName);
        return nullptr;
    }

    // Not checked: words the file does not have read as 0.
    uint8_t words[6] = {};
    read_exactly(r, words, sizeof words);
    auto format = uint16_t(words[0] << 8 | words[1]);
    auto trackCount = uint16_t(words[2] << 8 | words[3]);
    int32_t ticksPerQuarter;
    if (!(words[4] & 0x80)) {
        ticksPerQuarter = words[4] << 8 | words[5];
    } else {
        // SMPTE: negated frames per second (high byte) times ticks per frame (low byte).
        ticksPerQuarter = -int32_t(int8_t(words[4])) * words[5];
    }
    // Every tick length is divided by the division: a file without one cannot be timed.
    if (ticksPerQuarter == 0) {
        r.ui.message(EngineReport, 0, "%s: Not a MIDI file!", r.fileName);
        return nullptr;
    }

    if (headerLength > 6) {
        r.ui.message(EngineReport, 0, "%s: MIDI file header size %ld bytes", r.fileName,
                     long(headerLength));
        skip_input(r, uint32_t(headerLength - 6));
    }
    if (format > 2) {
        r.ui.message(EngineReport, 0, "%s: Unknown MIDI file format %d", r.fileName,
                     format);
        return nullptr;
    }
    r.ui.message(EngineReport, 1, "Format: %d  Tracks: %d  Divisions: %d", format, trackCount,
                 ticksPerQuarter);

    r.listHead = static_cast<SongEventNode*>(checked_alloc(r.ui, sizeof(SongEventNode)));
    r.listHead->event = {0, 0, NoEvent, 0, 0};
    r.listHead->next = nullptr;
    r.listTail = r.listHead;
    r.nodeCount = 1;

    // Format 0 has one track whatever the header claims; nothing after it is read.
    int tracksToRead = format == 0 ? 1 : trackCount;
    auto* tracks =
        static_cast<TrackChain*>(checked_alloc(r.ui, sizeof(TrackChain) * size_t(tracksToRead)));
    for (int track = 0; track < tracksToRead; ++track) {
        if (!read_track(r, format, tracks[track])) {
            for (int read = 0; read < track; ++read) free_song_event_nodes(tracks[read].first);
            std::free(tracks);
            free_song_event_list(r);
            return nullptr;
        }
    }
    if (format != 2 && tracksToRead > 0) r.listHead->next = merge_tracks(tracks, 0, tracksToRead);
    std::free(tracks);

    SongEventNode* list = r.listHead;
    r.listHead = nullptr;
    r.listTail = nullptr;
    *count = r.nodeCount;
    *division = ticksPerQuarter;
    return list;
}

SongEvent* load_song_events(const SongReading& reading, FILE* stream, int32_t* eventCount,
                            int32_t* totalSamples) {
    int32_t count = 0;
    int32_t division = 0;
    SongEventNode* list = read_song_event_list(reading, stream, &count, &division);
    if (!list) return nullptr;
    return prepare_song_events(reading, list, count, division, eventCount, totalSamples);
}
