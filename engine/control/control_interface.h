// The control interface: how the engine reports messages, shows what it plays, and receives
// play commands. This folder is the base of the engine: every other folder may include it, and
// it includes none of them. Each run of the engine (and each song of the library) reports to an
// interface instance that is passed to it; nothing here is process-wide. The interfaces
// themselves are beside it in this folder: the dumb one, and the console one with its progress
// line.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>

// Message classes.
enum MessageClass : int32_t {
    EngineReport = 3,  // every message of the engine, errors and progress alike
    SongText = 8,      // text meta events of a song
};

// Message levels: 0 errors and essential notices, 1 summaries, 2 details (the engine's notices
// of what it is doing among them), 3 debugging detail, 4 per-event trace. A message above the
// interface's verbosity is dropped, except at level 0: an error shows however quiet the
// interface was made.

// Play commands, left in a pending-command word by the player window (or by the engine itself).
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

// Exit status of the fatal stop (engine/config/checked_alloc.h).
constexpr int FatalStopExitCode = 10;

#define KELVRAN_PRINTF_FORMAT(format_index, first_arg) \
    __attribute__((format(printf, format_index, first_arg)))

class InterfaceMode {
public:
    InterfaceMode(const char* name, char letter) : name(name), letter(letter) {}
    virtual ~InterfaceMode() = default;
    InterfaceMode(const InterfaceMode&) = delete;
    InterfaceMode& operator=(const InterfaceMode&) = delete;

    const char* name;
    char letter;            // selects the interface in option -i
    int32_t verbosity = 1;  // messages above this level are dropped
    int32_t traceFlag = 0;  // flipped by option -i...t
    int32_t opened = 0;     // 0 until the first open, then 1 for good

    // The word the play commands are taken from (the run's pending command); null: no command
    // ever comes.
    std::atomic<int32_t>* commands = nullptr;
    // The position of the song that plays, in frames, for an interface that redraws its times
    // between the display calls; set by the song player.
    const int32_t* songPosition = nullptr;
    // Frames per second of the output the run writes, for interfaces that show times.
    int32_t outputRate = 44100;
    // Run by the fatal stop once it has closed the interface (the run discards and closes its
    // output there).
    std::function<void()> onFatalStop;
    // Songs that played only in part: cut at the longest time a song can last, or without any
    // of their instruments. Counted where the engine reports them, set to 0 by the engine's
    // entry at each run; the command-line program ends with a failing status when it is not 0.
    std::atomic<int32_t> partlyPlayedSongs{0};

    // 1. Once per run, before the output mode is opened. 0 = success.
    virtual int32_t open(int32_t inputIsStdin, int32_t outputIsStdout);
    // 2. Ends the interface; may be called more than once.
    virtual void close() {}
    // 3. Takes the pending play command from `commands` and clears it in one atomic exchange;
    // for the skips stores five seconds of frames at `rate` in *value. Unknown values read as
    // CommandNone.
    virtual int32_t readCommand(int32_t rate, int32_t* value);
    // 4. printf-style report with a class and a level; report() decides what to do with it.
    // Returns 0.
    int32_t message(int32_t messageClass, int32_t level, const char* format, ...)
        KELVRAN_PRINTF_FORMAT(4, 5);
    virtual void report(int32_t messageClass, int32_t level, const char* format,
                        va_list arguments) = 0;
    // 5..17. Display hooks called while a song plays; they show nothing unless overridden.
    virtual void refresh() {}
    virtual void reset() {}
    virtual void showFileName(const char* path) {}
    virtual void showTotalTime(int32_t samples) {}
    virtual void showCurrentTime(int32_t sample) {}
    virtual void showNote(int32_t voice) {}
    virtual void showMasterVolume(int32_t amplification) {}
    virtual void showProgram(int32_t channel, int32_t program) {}
    virtual void showVolume(int32_t channel, int32_t value) {}
    virtual void showExpression(int32_t channel, int32_t value) {}
    virtual void showPanning(int32_t channel, int32_t value) {}
    virtual void showSustain(int32_t channel, int32_t value) {}
    virtual void showPitchBend(int32_t channel, int32_t value) {}

    // A complaint of the configuration reader about a file (printf rules, ending with a line
    // end): on standard error unless overridden.
    void complain(const char* format, ...) KELVRAN_PRINTF_FORMAT(2, 3);
    virtual void reportComplaint(const char* format, va_list arguments);

    // The engine asked for more memory than its limit or memory ran out. Closes the
    // interface, runs onFatalStop and ends the process with FatalStopExitCode, without static
    // destructors (other threads may still run); a program that must outlive it (the
    // library) overrides it to leave by unwinding. Never returns.
    [[noreturn]] virtual void fatalStop();

    // Whether a message of this class and level gets past the verbosity (see the levels above).
    bool shows(int32_t messageClass, int32_t level) const {
        bool filtered = messageClass == EngineReport || messageClass == SongText;
        return !filtered || level <= 0 || level <= verbosity;
    }

    // Leaves a play command for the next readCommand (the song loop turns Previous into
    // Restart or PreviousFile this way); nothing happens without a command word.
    void leaveCommand(int32_t command) {
        if (commands) commands->store(command);
    }
    bool commandPending() const { return commands && commands->load() != CommandNone; }
};
