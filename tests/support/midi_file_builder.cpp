/*
 * Builds Standard MIDI File bytes. MidiTrack collects events, each a variable-length delta time
 * followed by its bytes, and MidiFileBuilder puts a header chunk and track chunks with big-endian
 * lengths around them. The raw methods and the claimed track length allow malformed files to be
 * built. open_bytes_as_stream hands bytes to code that reads a FILE*, and the SongEvent operator==
 * and PrintTo let gtest compare and show events.
 */
#include "tests/support/midi_file_builder.h"

#include <fstream>

// Seven bits per byte, most significant group first, with 0x80 set on all but the last byte; 200
// gives 0x81 0x48, and 0 gives a single 0x00.
std::string midi_variable_length(uint32_t value) {
    std::string bytes(1, char(value & 0x7F));
    while (value >>= 7) bytes.insert(bytes.begin(), char(0x80 | (value & 0x7F)));
    return bytes;
}

std::string midi_big_endian_16(uint16_t value) {
    return {char(value >> 8), char(value & 0xFF)};
}

std::string midi_big_endian_32(uint32_t value) {
    // Each char conversion keeps only the low 8 bits of its shift.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

MidiTrack& MidiTrack::event(uint32_t delta, std::initializer_list<int> bytes) {
    bytes_ += midi_variable_length(delta);
    // Each int is narrowed to a char, so only its low byte is kept.
    for (int byte : bytes) bytes_ += char(byte);
    return *this;
}

MidiTrack& MidiTrack::event(uint32_t delta, const std::string& bytes) {
    bytes_ += midi_variable_length(delta) + bytes;
    return *this;
}

MidiTrack& MidiTrack::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

MidiTrack& MidiTrack::noteOn(uint32_t delta, int channel, int note, int velocity) {
    // `channel` is ORed into the status byte unchecked; a value above 15 changes the status kind
    // itself.
    return event(delta, {0x90 | channel, note, velocity});
}

MidiTrack& MidiTrack::noteOff(uint32_t delta, int channel, int note, int velocity) {
    return event(delta, {0x80 | channel, note, velocity});
}

MidiTrack& MidiTrack::controller(uint32_t delta, int channel, int number, int value) {
    return event(delta, {0xB0 | channel, number, value});
}

MidiTrack& MidiTrack::programChange(uint32_t delta, int channel, int program) {
    return event(delta, {0xC0 | channel, program});
}

MidiTrack& MidiTrack::pitchWheel(uint32_t delta, int channel, int value) {
    // The 14-bit value is written low 7 bits first, then high 7 bits; the centre 8192 gives 0x00
    // 0x40.
    return event(delta, {0xE0 | channel, value & 0x7F, (value >> 7) & 0x7F});
}

MidiTrack& MidiTrack::meta(uint32_t delta, int type, const std::string& data) {
    std::string bytes{char(0xFF), char(type)};
    // Laid out as 0xFF, the type, the data's variable-length size, then the data.
    return event(delta, bytes + midi_variable_length(uint32_t(data.size())) + data);
}

MidiTrack& MidiTrack::tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
    // A tempo takes 3 bytes, so the top byte of the 32-bit form is dropped; 500000 gives 07 A1 20.
    return meta(delta, 0x51, midi_big_endian_32(microsecondsPerQuarter).substr(1));
}

MidiTrack& MidiTrack::sysex(uint32_t delta, const std::string& data) {
    // Written as 0xF0, the data's variable-length size, then the data exactly as given.
    return event(delta, std::string(1, char(0xF0)) +
                            midi_variable_length(uint32_t(data.size())) + data);
}

MidiTrack& MidiTrack::endOfTrack(uint32_t delta) { return meta(delta, 0x2F, ""); }

MidiFileBuilder& MidiFileBuilder::header(uint16_t format, uint16_t trackCount,
                                         uint16_t division) {
    // The header chunk's length is always 6: three 16-bit fields.
    bytes_ += "MThd" + midi_big_endian_32(6) + midi_big_endian_16(format) +
              midi_big_endian_16(trackCount) + midi_big_endian_16(division);
    return *this;
}

MidiFileBuilder& MidiFileBuilder::track(const MidiTrack& track) {
    // Claims the real length; the other overload lets a test state a wrong one.
    return this->track(track, uint32_t(track.bytes().size()));
}

MidiFileBuilder& MidiFileBuilder::track(const MidiTrack& track, uint32_t claimedLength) {
    bytes_ += "MTrk" + midi_big_endian_32(claimedLength) + track.bytes();
    return *this;
}

MidiFileBuilder& MidiFileBuilder::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

bool MidiFileBuilder::write(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes_.data(), std::streamsize(bytes_.size()));
    // False when opening, writing or flushing failed, since each leaves the stream failed.
    return bool(file.flush());
}

FILE* open_bytes_as_stream(const std::string& bytes) {
    // The caller owns the stream and must fclose it; the temporary file is removed when it is
    // closed. Returns null when no temporary file could be made.
    FILE* stream = std::tmpfile();
    if (!stream) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

// Two events are equal only when all five fields match.
bool operator==(const SongEvent& left, const SongEvent& right) {
    return left.time == right.time && left.channel == right.channel &&
           left.kind == right.kind && left.a == right.a && left.b == right.b;
}

// The fields are cast to int so that narrow integer types print as numbers rather than as
// characters.
void PrintTo(const SongEvent& event, std::ostream* out) {
    *out << "{" << event.time << ", " << int(event.channel) << ", " << int(event.kind) << ", "
         << int(event.a) << ", " << int(event.b) << "}";
}
