// The control interface: how the engine reports messages, shows what it plays, and receives
// play commands. An interface is a plain record of settings followed by its operations in a
// fixed slot order; `currentInterface` points at the one in use. The interfaces themselves are
// beside it in this folder: the dumb one, and the console one with its progress line.
#pragma once

#include <atomic>
#include <cstdint>

// Message classes.
enum MessageClass : int32_t {
    EngineReport = 3,  // every message of the engine, errors and progress alike
    SongText = 8,      // text meta events of a song
};

// Message levels: 0 errors and essential notices, 1 summaries, 2 details, 3 debugging detail,
// 4 per-event trace. A message above the interface's verbosity is dropped.

// Play commands, left in `pendingCommand` by the player window (or by the engine itself).
enum PlayCommand : int32_t {
    CommandNone = 0,
    CommandStop = 1,
    CommandNext = 2,
    CommandPrevious = 3,
    CommandSkipForward = 4,
    CommandSkipBackward = 5,
    CommandRestart = 8,
    CommandPreviousFile = 11,
};

#define KELVRAN_PRINTF_FORMAT(format_index, first_arg) \
    __attribute__((format(printf, format_index, first_arg)))

struct InterfaceMode {
    const char* name;
    char letter;
    int32_t verbosity;  // messages above this level are dropped
    int32_t traceFlag;  // flipped by option -i...t
    int32_t opened;     // 0 until the first open, then 1 for good

    // 1. Once per run, before the output mode is opened. 0 = success.
    int32_t (*open)(int32_t inputIsStdin, int32_t outputIsStdout);
    // 2. Plays the file list (the engine's play list).
    void (*playFileList)(int32_t count, char** names);
    // 3. Ends the interface; may be called more than once.
    void (*close)();
    // 4. Takes the pending play command; stores the skip amount in *value for skips.
    int32_t (*readCommand)(int32_t* value);
    // 5. printf-style report with a class and a level. Returns 0.
    int32_t (*message)(int32_t messageClass, int32_t level, const char* format, ...)
        KELVRAN_PRINTF_FORMAT(3, 4);
    // 6..18. Display hooks called while a song plays.
    void (*refresh)();
    void (*reset)();
    void (*showFileName)(const char* path);
    void (*showTotalTime)(int32_t samples);
    void (*showCurrentTime)(int32_t sample);
    void (*showNote)(int32_t voice);
    void (*showMasterVolume)(int32_t amplification);
    void (*showProgram)(int32_t channel, int32_t program);
    void (*showVolume)(int32_t channel, int32_t value);
    void (*showExpression)(int32_t channel, int32_t value);
    void (*showPanning)(int32_t channel, int32_t value);
    void (*showSustain)(int32_t channel, int32_t value);
    void (*showPitchBend)(int32_t channel, int32_t value);
};

// The known interfaces, ended by a null entry; option -i searches it by letter.
extern InterfaceMode* interfaces[];
extern InterfaceMode* currentInterface;

// The dumb interface: shows messages in a message box until it is first opened.
extern InterfaceMode dumbInterface;

// One pending play command, written by the window thread and taken by the player thread in
// one atomic exchange.
extern std::atomic<int32_t> pendingCommand;

// The readCommand operation shared by the interfaces: takes `pendingCommand` and clears it
// in one step; for the skips stores five seconds of output frames in *value.
int32_t readPendingCommand(int32_t* value);

// Display hooks that do nothing, for interfaces that show nothing while playing.
void ignoreNoArguments();
void ignorePath(const char* path);
void ignoreValue(int32_t value);
void ignoreChannelValue(int32_t channel, int32_t value);

// Shorthand for currentInterface->message(...).
#define ENGINE_MESSAGE(...) (currentInterface->message(__VA_ARGS__))
