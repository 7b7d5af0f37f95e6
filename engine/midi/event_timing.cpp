#include "engine/midi/event_timing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/config/checked_alloc.h"
#include "engine/control/play_time.h"
#include "engine/midi/midi_reader.h"

namespace {

// The tempo every song starts with: 120 quarter notes per minute.
constexpr int32_t DefaultTempo = 500000;

// The nearest double to 65536 / 1,000,000 lies just below it, so a step that would be whole
// comes out one unit (1/65536 frame) short; songs are timed with exactly that step.
constexpr double MicrosecondsToFrameFraction = 0.065536;

int32_t truncate_to_int32(long double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0L) return INT32_MAX;
    if (value <= -2147483648.0L) return INT32_MIN;
    return int32_t(value);
}

// Only a very long song, or garbage (a nearly frozen tempo over long gaps), gets past the
// limit.
int32_t limit_frame_time(int64_t value) {
    if (value > MaxSongFrames) return MaxSongFrames;
    if (value < 0) return 0;
    return int32_t(value);
}

// The frames a song would last without the limit, held far below int64_t's end (a gap of
// 2^31 ticks at the longest tick is 2^46 frames, so adding one cannot overflow).
constexpr int64_t FarBeyondTheLimit = int64_t(1) << 60;

}  // namespace

ChannelChoices::ChannelChoices(int32_t defaultProgram) {
    for (int32_t& p : program) p = defaultProgram;
}

bool prepare_event(InterfaceMode& ui, const SynthSettings& settings,
                   const Configuration& configuration, NeededSlots& needed,
                   ChannelChoices& choices, SongEvent& event) {
    int channel = event.channel & 0x0F;
    bool drumChannel = settings.drum_channels & (1u << channel);
    int32_t& drumSet = choices.drumSet[channel];
    int32_t& toneBank = choices.toneBank[channel];
    int32_t& program = choices.program[channel];
    if (isSystemEvent(event.kind)) {
        // They belong to no channel, so no quiet channel drops them. A reset returns every
        // channel to the program and banks it started with, as the song loop does.
        if (event.kind == SystemReset) choices = ChannelChoices(settings.default_program);
        return true;
    }
    if (settings.quiet_channels & (1u << channel)) return false;
    if (event.kind == NoteOn) {
        if (drumChannel)
            needed.drum[drumSet].set(event.a & 0x7F);
        else if (program != -1)
            needed.tone[toneBank].set(size_t(program & 0x7F));
        return true;
    }
    if (event.kind == ProgramChange && drumChannel) {
        if (!configuration.drumSets[event.a & 0x7F]) {
            ui.message(EngineReport, 1, "Drum set %d is undefined", event.a);
            event.a = 0;
        }
        if (event.a == drumSet) return false;
        drumSet = event.a;
        return true;
    }
    if (event.kind == ProgramChange) {
        if (program == -1 || event.a == program) return false;
        program = event.a;
        return true;
    }
    if (event.kind == BankSelect && drumChannel) return false;
    if (event.kind == BankSelect) {
        if (!configuration.toneBanks[event.a & 0x7F]) {
            ui.message(EngineReport, 1, "Tone bank %d is undefined", event.a);
            event.a = 0;
        }
        if (event.a == toneBank) return false;
        toneBank = event.a;
        return true;
    }
    return true;
}

TickLength compute_samples_per_tick(InterfaceMode& ui, int32_t rate, int32_t tempo,
                                    int32_t division) {
    long double value = static_cast<long double>(rate) * tempo;
    value *= static_cast<long double>(MicrosecondsToFrameFraction);
    value /= division;
    int32_t step = truncate_to_int32(value);
    TickLength tick{step >> 16, uint16_t(step & 0xFFFF)};
    ui.message(EngineReport, 3, "Samples per delta-t: %d (correction %d)",
               tick.samples_per_tick, int(tick.sample_fraction_per_tick));
    return tick;
}

SongEvent* prepare_song_events(const SongReading& reading, SongEventNode* head,
                               int32_t nodeCount, int32_t division, int32_t* eventCount,
                               int32_t* totalSamples) {
    InterfaceMode& ui = reading.ui;
    const SynthSettings& settings = reading.settings;
    TickLength tick = compute_samples_per_tick(ui, reading.outputRate, DefaultTempo, division);

    auto* events = static_cast<SongEvent*>(
        checked_alloc(ui, sizeof(SongEvent) * (size_t(nodeCount) + 1)));

    ChannelChoices choices(settings.default_program);

    // 2 before the first note-on, 1 at it, 0 after it: the time up to the first note is
    // not played.
    int noteStart = reading.fileTimeline ? 0 : 2;
    int32_t previousTicks = 0;
    int32_t sampleTime = 0;
    int64_t unlimitedTime = 0;
    // The song ends at its last event; a text after it (a marker, say) does not lengthen it.
    int32_t songEnd = 0;
    int64_t unlimitedEnd = 0;
    // 16.16 fractions of a frame carried between events. 64 bits: a gap of more than 65535
    // ticks times a fraction overflows 32.
    uint64_t accumulator = 0;
    int32_t kept = 0;

    for (SongEventNode* node = head; node; node = node->next) {
        SongEvent event = node->event;
        ui.message(EngineReport, 4, "%6d: ch %2d: event %d (%d,%d)", event.time,
                   event.channel + 1, event.kind, event.a, event.b);

        bool keep = true;
        if (event.kind == Tempo) {
            tick = compute_samples_per_tick(ui, reading.outputRate,
                                            event.a * 65536 + event.b * 256 + event.channel,
                                            division);
            keep = false;
        } else if (event.kind == TrackEnd || event.kind == TextPlace) {
            keep = false;  // its time counts all the same
        } else {
            keep = prepare_event(ui, settings, reading.configuration, reading.needed, choices,
                                 event);
            if (keep && event.kind == NoteOn && noteStart != 0) noteStart = 1;
        }

        int64_t delta = int64_t(event.time) - previousTicks;
        if (delta != 0 && noteStart == 0) {
            // The reader's list never goes back in time; a list that did would not move
            // the song backwards either.
            if (delta > 0) {
                int64_t samples = delta * tick.samples_per_tick;
                accumulator += uint64_t(delta) * tick.sample_fraction_per_tick;
                if (accumulator >= 65536) {
                    samples += int64_t(accumulator >> 16);
                    accumulator &= 0xFFFF;
                }
                sampleTime = limit_frame_time(sampleTime + samples);
                unlimitedTime = std::min(unlimitedTime + samples, FarBeyondTheLimit);
            }
        } else if (noteStart == 1) {
            noteStart = 0;
        }

        if (event.kind == TextPlace && reading.storedTexts) {
            size_t index = size_t(event.channel) | size_t(event.a) << 8 | size_t(event.b) << 16;
            if (index < reading.storedTexts->size())
                (*reading.storedTexts)[index].frame = sampleTime;
        }
        if (event.kind != TextPlace) {
            songEnd = sampleTime;
            unlimitedEnd = unlimitedTime;
        }
        if (keep && kept < nodeCount) {
            event.time = sampleTime;
            events[kept++] = event;
        }
        previousTicks = node->event.time;
    }

    if (unlimitedEnd > MaxSongFrames) {
        int32_t rate = reading.outputRate > 0 ? reading.outputRate : 1;
        std::string length = (unlimitedEnd >= FarBeyondTheLimit ? "more than " : "") +
                             play_time_text(unlimitedEnd / rate);
        ui.message(EngineReport, 0,
                   "%s: the song lasts %s; it is cut at %s, the longest a song can play at %d Hz",
                   reading.fileName, length.c_str(),
                   play_time_text(MaxSongFrames / rate).c_str(), int(rate));
        ++ui.partlyPlayedSongs;
    }
    events[kept++] = {songEnd, 0, EndOfSong, 0, 0};
    free_song_event_nodes(head);
    *eventCount = kept;
    *totalSamples = songEnd;
    return events;
}
