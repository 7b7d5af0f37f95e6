// One program's use of the engine: everything the engine's entry works with and keeps from one
// call to the next (the player window calls it once per play request, veltrona once). The synth
// with its settings, configuration and loaded instruments; the song player, whose voices go on
// from song to song; the reader's registers; the interfaces and output modes with the ones
// selected and their settings; the pending play command and the play count that the player
// window writes from its own thread while a list plays. A program may keep any number of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/config/configuration_places.h"
#include "engine/control/console_interface.h"
#include "engine/control/dumb_interface.h"
#include "engine/instruments/synth.h"
#include "engine/midi/song_reading.h"
#include "engine/playback/play_list.h"
#include "engine/playback/song_player.h"
#include "output/dart_mode.h"
#include "output/encoded_file_modes.h"
#include "output/raw_file_mode.h"
#include "output/wave_file_mode.h"

class EngineRun {
public:
    EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    Synth synth;
    SongPlayer player;
    MidiRegisters readerRegisters;

    DumbInterface dumbInterface;
    ConsoleInterface consoleInterface;
    // The known interfaces, ended by a null entry; option -i searches it by letter.
    InterfaceMode* interfaces[3];
    InterfaceMode* currentInterface;

    DartMode dartMode;
    WaveFileMode waveFileMode;
    RawFileMode rawFileMode;
    // FLAC, Ogg Vorbis, AIFF, AU, CAF, Wave64 and RF64 (EncodedFormats).
    std::unique_ptr<EncodedFileMode> encodedFileModes[EncodedFormatCount];
    // DART, RIFF WAVE, raw, the encoded modes, then a null entry; option -O searches it in
    // this order by letter.
    OutputMode* outputModes[3 + EncodedFormatCount + 1];
    OutputMode* currentOutputMode;

    // One pending play command, written by the player window and taken by the engine in one
    // atomic exchange; the interfaces of the run take their commands from it.
    std::atomic<int32_t> pendingCommand{CommandNone};
    // Files in the play list; the player window raises it while a list plays, after the new
    // name is in place, so the play list re-reads it at every step.
    std::atomic<int32_t> playCount{0};
    // Songs are opened only when they are regular files (the player window asks for it).
    bool onlyRegularSongs = false;
    // Where the configuration is looked for when no -c names one, in order; the programs fill
    // it (configuration_places(this_process_configuration_sources())), a run without any reads
    // only what -c names.
    std::vector<ConfigurationPlace> configurationPlaces;
    // The name the engine was called under (text after the last '/'), for messages.
    char programName[256] = "";
    // Files of the last play list that could not be played.
    int32_t unplayedFiles = 0;
    // Plays the list instead of playFileList, for a program that keeps a list of its own (the
    // player window's, which is reordered and jumped in while it plays): it plays files with
    // playFile, then closes the list's output and interface. Empty: playFileList.
    std::function<void(PlayList& list, char** names)> playList;

    // Removes the temporaries of the run's unfinished output files (output/unfinished_file.h)
    // without locking or allocating: for a program's signal handler.
    void removeUnfinishedOutput() const noexcept;

    // Makes `ui` the run's interface (taking its play commands from the run), as option -i does
    // with the run's own ones; tests and programs may give one of their own.
    void useInterface(InterfaceMode& ui);
};
