// Writes Standard MIDI Files byte by byte for tests.
//
//   MidiTrack track;
//   track.tempo(0, 500000).programChange(0, 0, 5).noteOn(0, 0, 60, 100)
//        .noteOff(480, 0, 60).endOfTrack();
//   std::string file = MidiFileBuilder(1, 1, 480).track(track).bytes();
//
// Nothing is checked or corrected: channels, values and lengths go out as given, so broken
// files are as easy to write as good ones. Channels are 0-15.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>

#include "engine/midi/song_event.h"

// A variable-length number: 7 bits a byte, most significant first.
std::string midi_variable_length(uint32_t value);
std::string midi_big_endian_16(uint16_t value);
std::string midi_big_endian_32(uint32_t value);

// The body of one track chunk: a sequence of (delta time, raw event bytes).
class MidiTrack {
public:
    // Delta time, then the bytes exactly as given (a data byte first means running status).
    MidiTrack& event(uint32_t delta, std::initializer_list<int> bytes);
    MidiTrack& event(uint32_t delta, const std::string& bytes);
    // Bytes with no delta time in front (for cut-off or garbage tracks).
    MidiTrack& raw(const std::string& bytes);

    MidiTrack& noteOn(uint32_t delta, int channel, int note, int velocity);
    MidiTrack& noteOff(uint32_t delta, int channel, int note, int velocity = 64);
    MidiTrack& controller(uint32_t delta, int channel, int number, int value);
    MidiTrack& programChange(uint32_t delta, int channel, int program);
    // `value` 0..16383, 8192 = centre; written low 7 bits first.
    MidiTrack& pitchWheel(uint32_t delta, int channel, int value);
    // 0xFF type, variable-length length of `data`, data.
    MidiTrack& meta(uint32_t delta, int type, const std::string& data);
    MidiTrack& text(uint32_t delta, int type, const std::string& text) {
        return meta(delta, type, text);
    }
    // Microseconds per quarter note, three bytes.
    MidiTrack& tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    // 0xF0, variable-length length, data (the closing 0xF7 is part of data if wanted).
    MidiTrack& sysex(uint32_t delta, const std::string& data);
    MidiTrack& endOfTrack(uint32_t delta = 0);

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A whole file: the header chunk, then track chunks or raw bytes in the order added.
class MidiFileBuilder {
public:
    // Starts with nothing: add a header() or raw() bytes.
    MidiFileBuilder() = default;
    // Starts with a header of length 6.
    MidiFileBuilder(uint16_t format, uint16_t trackCount, uint16_t division) {
        header(format, trackCount, division);
    }

    // "MThd", length 6, format, track count, division word (e.g. 0xE728 for SMPTE 25 x 40).
    MidiFileBuilder& header(uint16_t format, uint16_t trackCount, uint16_t division);
    // "MTrk", the body's length, the body.
    MidiFileBuilder& track(const MidiTrack& track);
    // "MTrk" with a length of your choice (the reader never uses it).
    MidiFileBuilder& track(const MidiTrack& track, uint32_t claimedLength);
    MidiFileBuilder& raw(const std::string& bytes);

    const std::string& bytes() const { return bytes_; }
    // Writes the file; false if it could not be written.
    bool write(const std::string& path) const;

private:
    std::string bytes_;
};

// A read-only stream over `bytes` (a real temporary file, so every stdio call behaves as on a
// disk file). fclose() it when done.
FILE* open_bytes_as_stream(const std::string& bytes);

// Event records compare field by field and print as {time, channel, kind, a, b} in test
// expectations.
bool operator==(const SongEvent& left, const SongEvent& right);
void PrintTo(const SongEvent& event, std::ostream* out);
