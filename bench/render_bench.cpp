// Renders every song of a folder in this one process, as the engine plays a file list (44100
// Hz unless --rate says otherwise, 16-bit stereo, default settings, the default instrument set), with the converted output
// thrown away, and prints the real-time factor: seconds of audio per second of CPU time.
// Patch loading is timed apart from the rendering. Each pass starts with no instrument
// loaded; the best pass counts.
//
//     bench_render [--passes N] [--hash] [--voices N] [--config FILE] [--rate HZ]
//                  [--no-effects | --sends LEVEL] [SONG_FOLDER]
//
// --hash also prints a hash of each song's output bytes (it slows the rendering down: use it
// to check that a change left the sound as it was, not for timing). --no-effects renders as
// veltrona -E does; --sends makes every channel send LEVEL (0..127) to the reverberation and
// the chorus, in place of what the songs send.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/config/config_reader.h"
#include "engine/config/synth_settings.h"
#include "engine/config/file_search.h"
#include "engine/control/control_interface.h"
#include "engine/instruments/instrument_loading.h"
#include "engine/instruments/instrument_view.h"
#include "engine/midi/midi_reader.h"
#include "engine/playback/song_player.h"
#include "output/converters.h"
#include "output/output_mode.h"

namespace {

// The output rate (--rate), with the control ratio the engine derives from it.
int32_t Rate = 44100;

// The output: converted to signed 16-bit like the WAVE mode does, then dropped (or hashed).
bool hashOutput = false;
uint64_t outputHash = 0;

void hashBytes(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        outputHash ^= bytes[i];
        outputHash *= 0x100000001b3ull;
    }
}

struct DiscardingOutput : OutputMode {
    DiscardingOutput()
        : OutputMode(Rate, EncodingSigned | Encoding16Bit, "discarded output", 'b', "") {}
    int32_t open() override { return 0; }
    void close() override {}
    void write(int32_t* buffer, int32_t frames) override {
        toSigned16(buffer, 2 * frames);
        if (hashOutput) hashBytes(reinterpret_cast<const uint8_t*>(buffer), 4 * size_t(frames));
    }
};

// What engine_main sets up for "-s 44100" with the default settings: one synth, one player.
struct Engine {
    bench::QuietInterface ui;
    DiscardingOutput output;
    Synth synth;
    SongPlayer player;
    MidiRegisters readerRegisters;
};

// -1, or the level to which every channel sends to the reverberation and the chorus.
int32_t sendLevel = -1;

// The events with controllers 91 and 93 at `level` on every channel at the start, and every
// such controller of the song at `level` too.
SongEvent* withSends(SongEvent* events, int32_t& count, int32_t level) {
    auto* all = static_cast<SongEvent*>(std::malloc(sizeof(SongEvent) * size_t(count + 1 + 32)));
    int32_t n = 0;
    all[n++] = events[0];  // the list head
    for (uint8_t channel = 0; channel < 16; ++channel) {
        all[n++] = {0, channel, ReverbSend, uint8_t(level), 0};
        all[n++] = {0, channel, ChorusSend, uint8_t(level), 0};
    }
    for (int32_t i = 1;; ++i) {
        SongEvent event = events[i];
        if (event.kind == ReverbSend || event.kind == ChorusSend) event.a = uint8_t(level);
        all[n++] = event;
        if (event.kind == EndOfSong) break;
    }
    std::free(events);
    count = n;
    return all;
}

struct SongFigures {
    std::string name;
    double audioSeconds = 0;
    double readSeconds = 0;    // CPU: the MIDI file read and its events prepared
    double loadSeconds = 0;    // CPU: the patches it needs loaded
    double renderSeconds = 0;  // CPU
    uint64_t hash = 0;
    double cpuSeconds() const { return readSeconds + loadSeconds + renderSeconds; }
};

// Plays one song the way the play list does, with the instruments loaded and timed apart.
bool playOne(Engine& engine, const std::string& path, SongFigures& figures) {
    double start = bench::processCpuSeconds();
    char found[FilePathSize];
    FILE* stream =
        open_along_path(engine.synth.configuration.searchPath, engine.ui, path.c_str(), 2, found);
    if (!stream) return false;
    int32_t eventCount = 0, length = 0;
    NeededSlots needed;
    SongReading reading{engine.ui,          found,
                        engine.readerRegisters, Rate,
                        engine.synth.settings,  engine.synth.configuration,
                        needed};
    SongEvent* events = load_song_events(reading, stream, &eventCount, &length);
    close_opened_file(stream);
    if (!events) return false;

    double read = bench::processCpuSeconds();
    loadNeededInstruments(engine.synth, needed, engine.ui, Rate);
    double loaded = bench::processCpuSeconds();
    outputHash = 0xcbf29ce484222325ull;
    if (sendLevel >= 0) events = withSends(events, eventCount, sendLevel);
    {
        InstrumentView instruments(engine.synth);
        setUpPlayer(engine.player, engine.synth.settings, instruments.table(), engine.output,
                    engine.ui);
        playSong(engine.player, events, eventCount, length);
    }
    double played = bench::processCpuSeconds();
    std::free(events);

    figures.audioSeconds = double(engine.player.songPosition) / Rate;
    figures.readSeconds = read - start;
    figures.loadSeconds = loaded - read;
    figures.renderSeconds = played - loaded;
    figures.hash = outputHash;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SongBenchArguments arguments;
    arguments.passes = 3;
    arguments.values["--config"] = KELVRAN_SOURCE_CONFIG_DIR "/kelvran.cfg";
    arguments.flags["--hash"] = false;
    arguments.flags["--no-effects"] = false;
    arguments.values["--sends"] = "-1";
    arguments.values["--voices"] = std::to_string(DefaultVoices);
    arguments.values["--rate"] = "44100";
    if (!bench::readSongBenchArguments(argc, argv,
                                       "bench_render [--passes N] [--hash] [--voices N] "
                                       "[--config FILE] [--rate HZ] "
                                       "[--no-effects | --sends LEVEL] "
                                       "[SONG_FOLDER]",
                                       arguments))
        return 1;
    Rate = std::clamp(std::atoi(arguments.values["--rate"].c_str()), 4000, 96000);
    sendLevel = std::clamp(std::atoi(arguments.values["--sends"].c_str()), -1, 127);
    const std::string& folder = arguments.folder;
    const std::string& configuration = arguments.values["--config"];
    int passes = arguments.passes;
    hashOutput = arguments.flags["--hash"];
    std::vector<std::string> songs = bench::songsIn(folder);
    if (songs.empty()) return bench::reportMissingSongs(folder);

    auto engine = std::make_unique<Engine>();
    engine->synth.settings.control_ratio = derived_control_ratio(Rate);
    engine->synth.settings.effects = !arguments.flags["--no-effects"];
    engine->synth.settings.voices =
        std::clamp(std::atoi(arguments.values["--voices"].c_str()), 1, MaxVoices);
    if (read_configuration(engine->synth.configuration, engine->synth.settings, engine->ui,
                           configuration.c_str()) != 0) {
        std::fprintf(stderr, "cannot read the configuration %s\n", configuration.c_str());
        return 1;
    }

    std::vector<SongFigures> best(songs.size());
    // Songs that cannot be read (a song folder may hold files that are not MIDI files) are
    // reported once and left out of the figures.
    std::vector<bool> unreadable(songs.size(), false);
    SongFigures total;
    for (int pass = 0; pass < passes; ++pass) {
        SongFigures sum;
        for (size_t s = 0; s < songs.size(); ++s) {
            if (unreadable[s]) continue;
            SongFigures figures;
            figures.name = bench::baseName(songs[s]);
            if (!playOne(*engine, songs[s], figures)) {
                std::fprintf(stderr, "%s could not be read (left out)\n", songs[s].c_str());
                unreadable[s] = true;
                continue;
            }
            sum.audioSeconds += figures.audioSeconds;
            sum.readSeconds += figures.readSeconds;
            sum.loadSeconds += figures.loadSeconds;
            sum.renderSeconds += figures.renderSeconds;
            if (pass == 0 || figures.cpuSeconds() < best[s].cpuSeconds()) best[s] = figures;
        }
        freeBankInstruments(engine->synth);
        if (pass == 0 || sum.cpuSeconds() < total.cpuSeconds()) total = sum;
    }

    size_t played = size_t(std::count(unreadable.begin(), unreadable.end(), false));
    if (played == 0) {
        std::fprintf(stderr, "none of the songs of %s could be read\n", folder.c_str());
        return 1;
    }
    std::printf("In-process render: %zu songs of %s, %d Hz 16-bit stereo, %d voices, output "
                "discarded\n",
                played, folder.c_str(), Rate, engine->synth.settings.voices);
    if (!engine->synth.settings.effects)
        std::printf("effects off\n");
    else if (sendLevel >= 0)
        std::printf("every channel sending %d to the reverberation and the chorus\n", sendLevel);
    std::printf("best of %d passes, CPU seconds (user + system)%s\n\n", passes,
                hashOutput ? "; hashing the output slows the figures down" : "");
    std::printf("%-16s %9s %8s %8s %9s %10s", "song", "audio s", "read s", "load s", "render s",
                "x realtime");
    std::printf(hashOutput ? "  %-16s\n" : "\n", "output hash");
    for (size_t s = songs.size(); s-- > 0;)
        if (unreadable[s]) best.erase(best.begin() + std::ptrdiff_t(s));
    total.name = "all songs";
    best.push_back(total);
    for (const SongFigures& f : best) {
        if (&f == &best.back()) std::printf("\n");
        std::printf("%-16s %9.1f %8.3f %8.3f %9.3f %10.0f", f.name.c_str(), f.audioSeconds,
                    f.readSeconds, f.loadSeconds, f.renderSeconds, f.audioSeconds / f.cpuSeconds());
        if (hashOutput && &f != &best.back()) std::printf("  %016llx", (unsigned long long)f.hash);
        std::printf("\n");
    }
    std::printf("\nreal-time factor of the whole render: %.0f (%.3f CPU s for %.0f s of audio; "
                "patch loading %.3f s)\n",
                total.audioSeconds / total.cpuSeconds(), total.cpuSeconds(), total.audioSeconds,
                total.loadSeconds);
    std::printf("real-time factor of the rendering alone: %.0f\n",
                total.audioSeconds / total.renderSeconds);
    std::printf("peak memory of this process: %.1f MB\n", bench::peakKilobytes() / 1024.0);
    if (bench::errorReports)
        std::printf("%d error reports (missing instruments?)\n", int(bench::errorReports));
    return 0;
}
