/*
 * Tests the MIDI reader on files built in memory with MidiFileBuilder and MidiTrack and opened as
 * streams. read_list walks the linked node list from read_song_event_list, in ticks, together with
 * the division it reports, while the failure cases and the event limit go through
 * load_song_events. Every read shares one NeededSlots and the test run's reader registers, so
 * running status and parameter registers carry over from one read to the next. Messages reach the
 * fixture's CaptureInterface, and tests pick them by level: 0 for errors, 1 for the header line
 * and song text, 3 for traces.
 */
#include "engine/midi/midi_reader.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/checked_alloc.h"
#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "tests/support/capture_interface.h"
#include "tests/support/engine_call.h"
#include "tests/support/midi_file_builder.h"

namespace {

// A read of "song.mid" at 44100 Hz with the test run's settings, configuration and reader
// registers (carried from one read to the next), reporting to its interface.
SongReading songReading() {
    // One NeededSlots serves every read; it is static so the reference held by the returned
    // SongReading stays valid after this function returns.
    static NeededSlots needed;
    EngineRun& run = test_run();
    return {*run.currentInterface, "song.mid",          run.readerRegisters, 44100,
            run.synth.settings,    run.synth.configuration, needed};
}

// The empty NoEvent record at tick 0 that opens every list the reader returns; expected lists
// start with it.
constexpr SongEvent Head = {0, 0, NoEvent, 0, 0};

struct ReadList {
    bool ok = false;
    // Stays -1 unless the reader writes the division through its pointer.
    int32_t division = -1;
    std::vector<SongEvent> events;  // head included
};

// The reader's list for a file, in ticks.
ReadList read_list(const std::string& bytes) {
    FILE* stream = open_bytes_as_stream(bytes);
    ReadList result;
    int32_t count = -1;
    // The list is singly linked through next, in the order the reader built it, so events keeps
    // that order.
    SongEventNode* list = read_song_event_list(songReading(), stream, &count, &result.division);
    std::fclose(stream);
    result.ok = list != nullptr;
    for (SongEventNode* node = list; node; node = node->next) result.events.push_back(node->event);
    // The count must match the nodes walked, head included; it is checked only on success because
    // a failed read leaves count alone.
    if (result.ok) {
        EXPECT_EQ(count, int32_t(result.events.size()));
    }
    // Every node is freed here, so a test using read_list owns nothing afterwards.
    free_song_event_nodes(list);
    return result;
}

std::string one_track_file(const MidiTrack& track, uint16_t format = 0) {
    // Division 96 ticks per quarter note; format 0 unless a caller passes another.
    return MidiFileBuilder(format, 1, 96).track(track).bytes();
}

// Keeps the messages of one level in the order they were reported.
std::vector<CapturedMessage> at_level(const CaptureInterface& capture, int level) {
    std::vector<CapturedMessage> found;
    for (const auto& m : capture.messages)
        if (m.level == level) found.push_back(m);
    return found;
}

class MidiReaderTest : public ::testing::Test {
protected:
    CaptureInterface capture;
};

TEST_F(MidiReaderTest, BadFilesGiveTheirMessageANullResultAndLeaveNothingAllocated) {
    const MidiTrack goodTrack = MidiTrack().noteOn(0, 0, 60, 100).endOfTrack();
    auto good_file = [&](uint16_t format, uint16_t division) {
        return MidiFileBuilder(format, 1, division).track(goodTrack).bytes();
    };
    auto header = [](uint16_t format, uint16_t tracks, uint16_t division) {
        return MidiFileBuilder(format, tracks, division).bytes();
    };
    // A format 0 file whose only track starts with a note and goes on with `rest`.
    auto cut_track = [](const MidiTrack& rest) {
        return MidiFileBuilder(0, 1, 96)
            .track(MidiTrack().noteOn(0, 0, 60, 100).raw(rest.bytes()))
            .bytes();
    };
    const std::string endOfFile = "song.mid: read_midi_event: unexpected end of file";
    struct Case {
        const char* name;
        std::string bytes;
        std::string lastMessage;
    };
    // Headers that are too short, cut, not MThd, or have division 0 or 0 ticks per SMPTE frame all
    // give "Not a MIDI file!"; a chunk other than MTrk gives "Corrupt MIDI file."; data cut inside
    // an event gives the end-of-file message, even for lengths far larger than the file.
    const std::vector<Case> cases = {
        {"empty file", "", "song.mid: Not a MIDI file!"},
        {"short header chunk", std::string("MThd\0\0", 6), "song.mid: Not a MIDI file!"},
        {"not a MIDI file", "not a midi file", "song.mid: Not a MIDI file!"},
        {"header length 5", "MThd" + midi_big_endian_32(5) + std::string(6, '\0'),
         "song.mid: Not a MIDI file!"},
        {"negative header length", "MThd" + midi_big_endian_32(0xFFFFFFFF) + std::string(6, '\1'),
         "song.mid: Not a MIDI file!"},
        {"division 0", good_file(1, 0), "song.mid: Not a MIDI file!"},
        {"SMPTE division with 0 ticks per frame", good_file(1, 0xE700),
         "song.mid: Not a MIDI file!"},
        {"header cut after its length", "MThd" + midi_big_endian_32(6),
         "song.mid: Not a MIDI file!"},
        {"format 3", good_file(3, 96), "song.mid: Unknown MIDI file format 3"},
        {"no track", header(1, 1, 96), "song.mid: Can't read track header."},
        {"second track missing",
         MidiFileBuilder(1, 2, 96).track(MidiTrack().noteOn(0, 0, 60, 1).endOfTrack()).bytes(),
         "song.mid: Can't read track header."},
        {"track header cut", header(1, 1, 96) + "MTrk", "song.mid: Can't read track header."},
        {"not a track", header(1, 1, 96) + "MTrx" + midi_big_endian_32(0) + goodTrack.bytes(),
         "song.mid: Corrupt MIDI file."},
        {"no end of track", cut_track(MidiTrack()), endOfFile},
        {"delta cut inside its number", cut_track(MidiTrack().raw("\x81\x80")), endOfFile},
        {"status byte missing", cut_track(MidiTrack().raw(std::string(1, '\0'))), endOfFile},
        {"text longer than the file", cut_track(MidiTrack().event(0, {0xFF, 0x01, 100}).raw("abc")),
         endOfFile},
        {"sysex longer than the file",
         cut_track(MidiTrack().event(0, "\xF0" + midi_variable_length(0x0FFFFFFF) + "ab")),
         endOfFile},
        {"meta event longer than the file",
         cut_track(MidiTrack().event(0, "\xFF\x7F" + midi_variable_length(0xFFFFFFFF))),
         endOfFile},
        {"header longer than the file",
         "MThd" + midi_big_endian_32(0x7FFFFFFF) + midi_big_endian_16(1) +
             midi_big_endian_16(1) + midi_big_endian_16(96),
         "song.mid: Can't read track header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.messages.clear();
        FILE* stream = open_bytes_as_stream(c.bytes);
        // The -7 sentinels show that a failed read writes neither output.
        int32_t count = -7, total = -7;
        EXPECT_EQ(load_song_events(songReading(), stream, &count, &total), nullptr);
        EXPECT_EQ(count, -7);
        EXPECT_EQ(total, -7);
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(capture.messages.back().text, c.lastMessage);
        // Every failure message is reported at level 0.
        EXPECT_EQ(capture.messages.back().level, 0);
        // A length running past the end of the file is reported once, not once per KiB.
        int skipReports = 0;
        for (const auto& m : capture.messages)
            if (m.text == "song.mid: skip: unexpected end of file") ++skipReports;
        EXPECT_LE(skipReports, 1);

        // The same read a hundred times more, silently: a single node left behind by each
        // would add more than the few freed chunks malloc keeps cached as "in use".
        capture.verbosity = -1;
        size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 100; ++i) {
            // Each repeat must start from the file's first byte, or it would read nothing and fail
            // for another reason.
            std::rewind(stream);
            EXPECT_EQ(load_song_events(songReading(), stream, &count, &total), nullptr);
        }
        // One node leaked per read would add 100 node sizes of in-use bytes, which this bound does
        // not allow.
        EXPECT_LT(mallinfo2().uordblks, before + 100 * sizeof(SongEventNode));
        capture.verbosity = 99;
        std::fclose(stream);
    }
}

// A header word with bit 15 clear is ticks per quarter note (0x0060 is 96). Otherwise its high
// byte is minus the SMPTE frames per second and its low byte the ticks per frame: 0xE7 is -25 and
// 0x28 is 40, so 0xE728 gives 25 * 40 = 1000; 0xE250 gives 30 * 80; 0xFF01 gives 1 * 1.
TEST_F(MidiReaderTest, DivisionComesFromTheHeaderWordInTicksOrSmpteFrames) {
    const MidiTrack track = MidiTrack().endOfTrack();
    const struct {
        uint16_t word;
        int32_t division;
    } cases[] = {{0x0060, 96}, {0x7FFF, 32767}, {0xE728, 1000}, {0xE250, 30 * 80}, {0xFF01, 1}};
    for (const auto& c : cases) {
        ReadList result = read_list(MidiFileBuilder(1, 1, c.word).track(track).bytes());
        ASSERT_TRUE(result.ok) << c.word;
        EXPECT_EQ(result.division, c.division) << c.word;
    }
    EXPECT_TRUE(capture.has("Format: 1  Tracks: 1  Divisions: 1000"));
    // Each read reports exactly one level-1 message, the format, track and division line checked
    // above.
    EXPECT_EQ(at_level(capture, 1).size(), std::size(cases));
}

TEST_F(MidiReaderTest, ALongerHeaderIsReportedAndItsExtraBytesSkipped) {
    const MidiTrack track = MidiTrack().noteOn(3, 0, 60, 1).endOfTrack();
    // A header length of 8 means two bytes, "XY", beyond the usual six; they must be skipped for
    // the reader to find the track header next.
    std::string file = "MThd" + midi_big_endian_32(8) + midi_big_endian_16(0) +
                       midi_big_endian_16(1) + midi_big_endian_16(96) + "XY" +
                       MidiFileBuilder().track(track).bytes();
    ReadList result = read_list(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {3, 0, NoteOn, 60, 1}}));
    // The larger header size is the first thing reported.
    EXPECT_EQ(capture.messages.front().text, "song.mid: MIDI file header size 8 bytes");
}

// A RIFF MIDI file (.rmi): the standard file is its "data" chunk, after chunks of any kind
// (padded to an even length).
TEST_F(MidiReaderTest, ARiffMidiFileIsReadFromItsDataChunk) {
    // RIFF sizes are little-endian, unlike the big-endian numbers inside the MIDI file.
    auto littleEndian = [](uint32_t value) {
        return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    const std::string song = one_track_file(MidiTrack().noteOn(3, 0, 60, 1).endOfTrack());
    // A LIST chunk of 3 bytes followed by one zero pad byte, so the data chunk after it starts at
    // an even offset.
    const std::string info = "LIST" + littleEndian(3) + "abc" + std::string(1, '\0');
    // The RIFF size counts "RMID", the LIST chunk with its pad, the 8-byte header of the data
    // chunk and the song itself.
    const std::string riff = "RIFF" + littleEndian(uint32_t(4 + info.size() + 8 + song.size())) +
                             "RMID" + info + "data" + littleEndian(uint32_t(song.size())) + song;
    ReadList result = read_list(riff);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {3, 0, NoteOn, 60, 1}}));

    // Another RIFF form, or one without its data chunk, is no MIDI file.
    for (const std::string& bad : {std::string("RIFF") + littleEndian(4) + "WAVE",
                                   "RIFF" + littleEndian(4 + uint32_t(info.size())) + "RMID" + info}) {
        capture.messages.clear();
        EXPECT_FALSE(read_list(bad).ok);
        EXPECT_TRUE(capture.has("song.mid: Not a MIDI file!"));
    }
}

TEST_F(MidiReaderTest, FormatZeroReadsOneTrackWhateverTheHeaderClaims) {
    // The header claims three tracks, but in format 0 only the first is read, so the bytes after
    // it are never reached and cause no error.
    std::string file = MidiFileBuilder(0, 3, 96)
                           .track(MidiTrack().noteOn(0, 0, 60, 100).endOfTrack())
                           .raw("garbage that is never read")
                           .bytes();
    ReadList result = read_list(file);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {0, 0, NoteOn, 60, 100}}));
}

// At one tick the tracks act in their order, as a sequencer plays them: the later track's
// event comes after the earlier one's.
TEST_F(MidiReaderTest, FormatOneMergesTracksWithTheEarlierTrackFirstAtEqualTimes) {
    MidiTrack first, second;
    first.noteOn(0, 0, 60, 1).noteOn(10, 0, 61, 1).endOfTrack();
    second.noteOn(0, 1, 70, 1).noteOn(5, 1, 71, 1).noteOn(5, 1, 72, 1).endOfTrack();
    // Times of the first track: 0 and 10; of the second: 0, 5 and 10 (deltas add up within a
    // track).
    ReadList result = read_list(MidiFileBuilder(1, 2, 96).track(first).track(second).bytes());
    ASSERT_TRUE(result.ok);
    // Ties at ticks 0 and 10 put track 0's event before track 1's.
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head,
                                                     {0, 0, NoteOn, 60, 1},
                                                     {0, 1, NoteOn, 70, 1},
                                                     {5, 1, NoteOn, 71, 1},
                                                     {10, 0, NoteOn, 61, 1},
                                                     {10, 1, NoteOn, 72, 1}}));
}

// Many tracks: the tracks are read one by one and merged pairwise; the result must be ordered
// by time, earlier track first at equal times, file order within a track, for any number of
// tracks, empty ones included.
TEST_F(MidiReaderTest, ManyTracksMergeInTimeThenTrackOrder) {
    // 1000 tracks exercise the pairwise merge far beyond two lists.
    for (int trackCount : {3, 7, 1000}) {
        MidiFileBuilder file(1, uint16_t(trackCount), 96);
        std::vector<std::pair<int, SongEvent>> expected;  // (track, event)
        for (int t = 0; t < trackCount; ++t) {
            MidiTrack track;
            int32_t time = 0;
            // Every fifth track is empty; the others hold 1 to 4 notes whose times repeat
            // across tracks, so that many times are equal.
            for (int k = 0; k < (t % 5 == 0 ? 0 : 1 + t % 4); ++k) {
                // Deltas run from 0 to 3, so times stay small and collide across tracks.
                uint32_t delta = uint32_t((t * 7 + k * 3) % 4);
                time += int32_t(delta);
                track.noteOn(delta, t % 16, (t + k) % 128, k + 1);
                // Channel, note and velocity are derived from the track and note index so each
                // expected record can be told apart.
                expected.push_back({t, {time, uint8_t(t % 16), NoteOn, uint8_t((t + k) % 128),
                                        uint8_t(k + 1)}});
            }
            file.track(track.endOfTrack());
        }
        // The stable sort keeps the push order, which is track order and then file order within a
        // track, so comparing time and track is enough.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
            if (x.second.time != y.second.time) return x.second.time < y.second.time;
            return x.first < y.first;
        });
        std::vector<SongEvent> want{Head};
        for (const auto& [track, event] : expected) want.push_back(event);

        ReadList result = read_list(file.bytes());
        ASSERT_TRUE(result.ok) << trackCount;
        EXPECT_EQ(result.events, want) << trackCount;

        // A cut last track fails the file; the tracks read before it are freed (a leak
        // would show under the sanitizers).
        std::string cut = file.bytes();
        // Dropping the last two bytes cuts into the last track's end-of-track event, so that track
        // can no longer be read.
        cut.resize(cut.size() - 2);
        EXPECT_FALSE(read_list(cut).ok) << trackCount;
    }
}

TEST_F(MidiReaderTest, FormatTwoAppendsEachTrackAfterTheLastEvent) {
    MidiTrack first, second;
    // The end-of-track event's own delta does not move the next track's start.
    first.noteOn(0, 0, 60, 1).noteOff(96, 0, 60, 0).endOfTrack(50);
    second.noteOn(0, 1, 70, 1).noteOff(10, 1, 70, 0).endOfTrack();
    ReadList result = read_list(MidiFileBuilder(2, 2, 96).track(first).track(second).bytes());
    ASSERT_TRUE(result.ok);
    // The second track starts at tick 96, where the first track's last note-off lies, not at 146.
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head,
                                                     {0, 0, NoteOn, 60, 1},
                                                     {96, 0, NoteOff, 60, 0},
                                                     {96, 1, NoteOn, 70, 1},
                                                     {106, 1, NoteOff, 70, 0}}));
}

TEST_F(MidiReaderTest, ChannelMessagesBecomeEventsWithTheirTrackTime) {
    MidiTrack track;
    // Times run 1, 2, 3, 4, 5, then the channel pressure's delta 7 gives 12, the pitch wheel 13,
    // the tempo 14 and the controllers 15.
    track.noteOff(1, 3, 60, 64)
        .noteOn(1, 3, 61, 0)  // velocity 0 stays a note-on
        .event(1, {0x9F, 0xBC, 0xE4})  // data bytes lose bit 7
        .event(1, {0xA2, 62, 33})
        .programChange(1, 5, 17)
        .event(7, {0xD1, 40})  // channel pressure
        .pitchWheel(1, 4, 0x2001)
        .event(1, {0xFF, 0x51, 0x00, 0x07, 0xA1, 0x20})  // length 0, still three bytes
        .controller(1, 6, 0, 5)
        .controller(0, 6, 7, 100)
        .controller(0, 6, 10, 30)
        .controller(0, 6, 11, 90)
        .controller(0, 6, 64, 127)
        .controller(0, 6, 120, 0)
        .controller(0, 6, 121, 0)
        .controller(0, 6, 123, 0)
        .controller(0, 6, 1, 33)
        .controller(0, 6, 66, 127)
        .controller(0, 6, 67, 64)
        .endOfTrack();
    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    // 0x9F is a note-on of channel 15 whose data bytes keep only their low seven bits: 0xBC
    // becomes 0x3C and 0xE4 becomes 0x64. Pitch wheel 0x2001 splits into LSB 0x01 and MSB 0x40.
    // The tempo record holds the three bytes after the length in its channel, a and b fields.
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head,
                                                     {1, 3, NoteOff, 60, 64},
                                                     {2, 3, NoteOn, 61, 0},
                                                     {3, 15, NoteOn, 0x3C, 0x64},
                                                     {4, 2, KeyPressure, 62, 33},
                                                     {5, 5, ProgramChange, 17, 0},
                                                     {12, 1, ChannelPressure, 40, 0},
                                                     {13, 4, PitchWheel, 0x01, 0x40},
                                                     {14, 0x20, Tempo, 0x07, 0xA1},
                                                     {15, 6, BankSelect, 5, 0},
                                                     {15, 6, MainVolume, 100, 0},
                                                     {15, 6, Pan, 30, 0},
                                                     {15, 6, Expression, 90, 0},
                                                     {15, 6, Sustain, 127, 0},
                                                     {15, 6, AllSoundsOff, 0, 0},
                                                     {15, 6, ResetControllers, 0, 0},
                                                     {15, 6, AllNotesOff, 0, 0},
                                                     {15, 6, Modulation, 33, 0},
                                                     {15, 6, Sostenuto, 127, 0},
                                                     {15, 6, SoftPedal, 64, 0}}));
}

TEST_F(MidiReaderTest, RunningStatusOutlivesMetaEventsSysexAndTheFile) {
    MidiTrack track;
    // The text event is at tick 2 and the sysex at tick 3; the plain data bytes at ticks 1 and 4
    // are read under the note-on status of channel 2.
    track.noteOn(0, 2, 60, 100)
        .event(1, {62, 101})
        .text(1, 1, "lyric")
        .sysex(1, "\x43\x10\x4C\x02\x01\x40\x01\xF7")
        .event(1, {64, 102})
        .endOfTrack();
    ReadList first = read_list(one_track_file(track));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.events, (std::vector<SongEvent>{Head,
                                                    {0, 2, NoteOn, 60, 100},
                                                    {1, 2, NoteOn, 62, 101},
                                                    {4, 2, NoteOn, 64, 102}}));

    // The next file starts under the status the last one left.
    ReadList next = read_list(one_track_file(MidiTrack().event(0, {65, 0}).endOfTrack()));
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(next.events, (std::vector<SongEvent>{Head, {0, 2, NoteOn, 65, 0}}));
}

TEST_F(MidiReaderTest, ControllerThirtyTwoSelectsBankZeroOnlyForValueZero) {
    MidiTrack track;
    // Controller 32 with value 0 becomes a bank select of bank 0; with value 3 it gives only a
    // trace; controller 2 is traced as a plain control.
    track.controller(0, 1, 0, 5).controller(0, 1, 32, 0).controller(0, 1, 32, 3)
        .controller(0, 1, 2, 64).endOfTrack();
    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head,
                                                     {0, 1, BankSelect, 5, 0},
                                                     {0, 1, BankSelect, 0, 0}}));
    std::vector<CapturedMessage> traces = at_level(capture, 3);
    ASSERT_EQ(traces.size(), 2u);
    // 0x20 is controller 32, and 03 is its value.
    EXPECT_EQ(traces[0].text, "(Strange: tone bank change 0x2003)");
    EXPECT_EQ(traces[1].text, "(Control 2: 64)");
}

// Relies on a fresh process: both registers start at zero in registered mode.
TEST_F(MidiReaderTest, ParameterRegistersAreKeptPerChannelAndNeverReset) {
    MidiTrack track;
    // Channel 0: data entry under the initial RPN 0,0 sets pitch bend range 12; again 12 after
    // selecting 0,0; 40 under RPN 7F,7F gives nothing; 3 under NRPN 01,02 and 9 under RPN 05,00
    // give traces. Channel 1 then selects RPN 0,0 and gets range 7, while channel 0's 7 is traced
    // under 05,00.
    track.controller(0, 0, 6, 12)                                                // nothing set
        .controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 12)
        .controller(0, 0, 101, 0x7F).controller(0, 0, 100, 0x7F).controller(0, 0, 6, 40)
        .controller(0, 0, 99, 1).controller(0, 0, 98, 2).controller(0, 0, 6, 3)
        .controller(0, 0, 101, 0).controller(0, 0, 100, 5).controller(0, 0, 6, 9)
        .controller(0, 1, 101, 0).controller(0, 1, 100, 0)  // channel 1's own registers
        .controller(0, 0, 6, 7).controller(0, 1, 6, 7)
        .controller(0, 2, 98, 0)  // the mode is one for all channels
        .endOfTrack();
    ReadList first = read_list(one_track_file(track));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.events, (std::vector<SongEvent>{Head,
                                                    {0, 0, PitchSensitivity, 12, 0},
                                                    {0, 0, PitchSensitivity, 12, 0},
                                                    {0, 0, PitchSensitivity, 2, 0},
                                                    {0, 1, PitchSensitivity, 7, 0}}));

    MidiTrack next;
    // Channel 2's controller 98 left the mode at NRPN for every channel, so channel 1's first data
    // entry is traced as NRPN 00,00. Controller 100 switches back to registered mode with channel
    // 1 on RPN 0,0, so the next 5 becomes a pitch bend range.
    next.controller(0, 1, 6, 5).controller(0, 1, 100, 0).controller(0, 1, 6, 5).endOfTrack();
    ReadList second = read_list(one_track_file(next));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.events, (std::vector<SongEvent>{Head, {0, 1, PitchSensitivity, 5, 0}}));

    std::vector<std::string> traces;
    for (const auto& m : at_level(capture, 3)) traces.push_back(m.text);
    EXPECT_EQ(traces, (std::vector<std::string>{"(Data entry (MSB) for NRPN 01,02: 3)",
                                                "(Data entry (MSB) for RPN 05,00: 9)",
                                                "(Data entry (MSB) for RPN 05,00: 7)",
                                                "(Data entry (MSB) for NRPN 00,00: 5)"}));
}

// Registered parameters 1 and 2 tune the channel: the fine tuning takes its LSB from
// controller 38, which means nothing for other parameters.
TEST_F(MidiReaderTest, TuningParametersBecomeTuningEvents) {
    MidiTrack track;
    // RPN 0,1 takes data entry 0x50 as fine tuning, and controller 38 then adds its LSB 0x10; RPN
    // 0,2 takes 0x34 as coarse tuning, and its controller 38 is only traced.
    track.controller(0, 3, 101, 0).controller(0, 3, 100, 1)
        .controller(0, 3, 6, 0x50).controller(0, 3, 38, 0x10)
        .controller(0, 3, 100, 2).controller(0, 3, 6, 0x34).controller(0, 3, 38, 0x11)
        .endOfTrack();
    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head,
                                                     {0, 3, FineTuning, 0x50, 0},
                                                     {0, 3, FineTuning, 0x50, 0x10},
                                                     {0, 3, CoarseTuning, 0x34, 0}}));
    std::vector<CapturedMessage> traces = at_level(capture, 3);
    ASSERT_EQ(traces.size(), 1u);
    // 0x11 is 17: for coarse tuning, controller 38 falls through to the plain control trace.
    EXPECT_EQ(traces[0].text, "(Control 38: 17)");
}

// The resets of GM, GS and XG and the master volume become events of channel 0, whatever
// the device number and the running channel; any other system exclusive message is passed
// over.
TEST_F(MidiReaderTest, SystemExclusiveResetsAndMasterVolumeBecomeEvents) {
    struct Case {
        const char* name;
        std::string data;  // after 0xF0
        std::vector<SongEvent> events;
    };
    // Starts with the same four bytes as the GS Reset cases but runs on for 60 more, so no reset
    // is recognised.
    const std::string longMessage = std::string("\x41\x10\x42\x12", 4) + std::string(60, '\x01');
    const Case cases[] = {
        {"GM System On", {"\x7E\x7F\x09\x01\xF7", 5}, {{0, 0, SystemReset, ResetGeneralMidi, 0}}},
        {"GM2 System On", {"\x7E\x10\x09\x03\xF7", 5}, {{0, 0, SystemReset, ResetGeneralMidi, 0}}},
        {"GS Reset", {"\x41\x10\x42\x12\x40\x00\x7F\x00\x41\xF7", 10},
         {{0, 0, SystemReset, ResetGs, 0}}},
        {"GS Reset, device 17", {"\x41\x11\x42\x12\x40\x00\x7F\x00\x41\xF7", 10},
         {{0, 0, SystemReset, ResetGs, 0}}},
        {"XG System On", {"\x43\x10\x4C\x00\x00\x7E\x00\xF7", 8},
         {{0, 0, SystemReset, ResetXg, 0}}},
        {"XG System On, device 3, no F7", {"\x43\x13\x4C\x00\x00\x7E\x00", 7},
         {{0, 0, SystemReset, ResetXg, 0}}},
        {"master volume", {"\x7F\x7F\x04\x01\x05\x40\xF7", 7}, {{0, 0, MasterVolume, 5, 0x40}}},
        {"GM System Off", {"\x7E\x7F\x09\x02\xF7", 5}, {}},
        {"GS Reset, other checksum", {"\x41\x10\x42\x12\x40\x00\x7F\x00\x40\xF7", 10}, {}},
        {"XG, not a device byte", {"\x43\x20\x4C\x00\x00\x7E\x00\xF7", 8}, {}},
        {"bulk data", longMessage, {}},
    };
    for (const Case& c : cases) {
        MidiTrack track;
        // The note before the sysex sets running status on channel 5; the event after it carries
        // only data bytes.
        track.noteOn(0, 5, 60, 1).sysex(0, c.data).event(0, {61, 1}).endOfTrack();
        ReadList result = read_list(one_track_file(track));
        ASSERT_TRUE(result.ok) << c.name;
        std::vector<SongEvent> want{Head, {0, 5, NoteOn, 60, 1}};
        want.insert(want.end(), c.events.begin(), c.events.end());
        want.push_back({0, 5, NoteOn, 61, 1});  // the running status is the note's
        EXPECT_EQ(result.events, want) << c.name;
    }
}

TEST_F(MidiReaderTest, TextEventsAreShownWithTheirLabelAndPrintableBytes) {
    MidiTrack track;
    // Type 3 is the track name; the two bytes that cannot be printed are shown as dots.
    track.text(0, 3, "Piano\x01\xE9");
    // Indexed by meta event type; index 0 is never used because the loop below starts at 1, and
    // types 8 to 15 share one label.
    const char* labels[16] = {nullptr,       "Text: ",       "Copyright: ",  "Track name: ",
                              "Instrument: ", "Lyric: ",      "Marker: ",     "Cue point: ",
                              "Text event: ", "Text event: ", "Text event: ", "Text event: ",
                              "Text event: ", "Text event: ", "Text event: ", "Text event: "};
    for (int type = 1; type <= 15; ++type) track.text(0, type, "t" + std::to_string(type));
    // Meta types 0x7F and 0x00 are not texts; they give only a trace with their type and length
    // and no record.
    track.meta(0, 0x7F, "\x01\x02").meta(0, 0x00, "").noteOn(0, 0, 60, 1).endOfTrack();

    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {0, 0, NoteOn, 60, 1}}));

    std::vector<std::string> texts;
    for (const auto& m : capture.messages)
        if (m.messageClass == SongText) {
            // Song texts are reported at level 1.
            EXPECT_EQ(m.level, 1);
            texts.push_back(m.text);
        }
    std::vector<std::string> expected = {"Track name: Piano.."};
    for (int type = 1; type <= 15; ++type)
        expected.push_back(labels[type] + ("t" + std::to_string(type)));
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(capture.has("(Meta event type 0x7f, length 2)"));
    EXPECT_TRUE(capture.has("(Meta event type 0x00, length 0)"));
}

TEST_F(MidiReaderTest, ATextAboveTheAllocationLimitIsPassedOver) {
    // A text of exactly the limit is shown; one byte more is passed over and only traced with its
    // length. In both cases the note after it lands at tick 2, so the text's bytes were skipped
    // exactly.
    for (uint32_t length : {CheckedAllocLimit, CheckedAllocLimit + 1}) {
        capture.messages.clear();
        MidiTrack track;
        track.text(0, 5, std::string(length, 'x')).noteOn(2, 0, 60, 1).endOfTrack();
        ReadList result = read_list(one_track_file(track));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {2, 0, NoteOn, 60, 1}}));
        bool shown = capture.contains("Lyric: xxx");
        EXPECT_EQ(shown, length == CheckedAllocLimit);
        EXPECT_EQ(capture.has("(Meta event type 0x05, length 2097153)"), !shown);
    }
}

TEST_F(MidiReaderTest, SystemStatusBytesInATrackAreReportedWithTheirDataBytes) {
    MidiTrack track;
    // 0xF8 is reported as status 0x07 and channel 0x08; its data byte is consumed, and the next
    // byte 0x40 reuses that status as running status, giving the second report. The note-on after
    // them still reads normally.
    track.event(0, {0xF8, 0x00})  // takes the next byte as its data byte
        .event(0, {0x40})          // a data byte under the same status
        .noteOn(0, 1, 60, 1)
        .endOfTrack();
    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.events, (std::vector<SongEvent>{Head, {0, 1, NoteOn, 60, 1}}));
    std::vector<CapturedMessage> errors = at_level(capture, 0);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& m : errors) EXPECT_EQ(m.text, "*** Can't happen: status 0x07, channel 0x08");
}

TEST_F(MidiReaderTest, TickTimesStopAtTheLargestSignedValue) {
    MidiTrack track;
    // After eight deltas of 0x0FFFFFFF the time is 0x7FFFFFF8, which still fits; the ninth and
    // tenth would pass INT32_MAX and are held there.
    for (int i = 0; i < 10; ++i) track.noteOn(0x0FFFFFFF, 0, 60, 1);
    // A number longer than four bytes simply wraps at 32 bits.
    track.raw("\x8F\xFF\xFF\xFF\x7F" "\x90\x3D\x01").endOfTrack();
    ReadList result = read_list(one_track_file(track));
    ASSERT_TRUE(result.ok);
    // Head, ten notes and the note 61; the list holds no record for the end of the track.
    ASSERT_EQ(result.events.size(), 12u);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(result.events[i].time, std::min<int64_t>(int64_t(i) * 0x0FFFFFFF, INT32_MAX));
    // Whatever the five-byte number wraps to, the time was already held at INT32_MAX and stays
    // there.
    EXPECT_EQ(result.events[11], (SongEvent{INT32_MAX, 0, NoteOn, 61, 1}));
}

TEST_F(MidiReaderTest, ASongMayHoldAsManyEventsAsOneAllocationCanPlay) {
    // Running-status notes of three bytes each.
    auto file_with = [](int32_t notes) {
        // The first note carries its status byte and takes four bytes; each later one takes three
        // under running status.
        std::string body = std::string("\x00\x90\x3C\x01", 4);
        for (int32_t i = 1; i < notes; ++i) body += std::string("\x00\x3C\x01", 3);
        return MidiFileBuilder(0, 1, 96).track(MidiTrack().raw(body).endOfTrack()).bytes();
    };
    FILE* stream = open_bytes_as_stream(file_with(MaxSongNodes - 1));
    int32_t count = 0, total = -1;
    SongEvent* events = load_song_events(songReading(), stream, &count, &total);
    std::fclose(stream);
    ASSERT_NE(events, nullptr);
    // The array holds the head, the notes and the closing EndOfSong: MaxSongNodes - 1 notes give
    // MaxSongNodes + 1 records, the most accepted.
    EXPECT_EQ(count, MaxSongNodes + 1);
    EXPECT_EQ(events[count - 1].kind, EndOfSong);
    std::free(events);

    // One note more passes the limit, and the whole load fails with a message.
    stream = open_bytes_as_stream(file_with(MaxSongNodes));
    EXPECT_EQ(load_song_events(songReading(), stream, &count, &total), nullptr);
    std::fclose(stream);
    EXPECT_EQ(capture.messages.back().text, "song.mid: More than 262142 events, too many to play.");
}

}  // namespace
