// A control interface for tests: records every message (whatever its level, unless a
// verbosity is set) and every display call, and takes play commands like the real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/control/control_interface.h"

struct CapturedMessage {
    int32_t messageClass;
    int32_t level;
    std::string text;
};

class CaptureInterface : public InterfaceMode {
public:
    // Becomes the interface of the test process's engine run (tests/support/engine_call.h);
    // the destructor puts back the one that was current before.
    explicit CaptureInterface(int32_t verbosity = 99);
    ~CaptureInterface() override;

    std::vector<CapturedMessage> messages;
    std::vector<int32_t> shownNotes;  // voice numbers passed to showNote
    std::vector<std::string> displayCalls;  // "showVolume 3 100", "reset", ...
    std::vector<int32_t> displayPositions;  // the song position at each display call

    // Called after every block the song loop polls for commands (hook for tests that steer
    // a running song); empty by default.
    std::function<void()> onReadCommand;
    // Replaces what open answers (0 by default).
    std::function<int32_t()> openResult;

    // Texts of all messages, in order.
    std::vector<std::string> texts() const;
    // True when a message with exactly this text was recorded.
    bool has(const std::string& text) const;
    // True when some message contains this text.
    bool contains(const std::string& part) const;

    int32_t open(int32_t inputIsStdin, int32_t outputIsStdout) override;
    void close() override;
    int32_t readCommand(int32_t rate, int32_t* value) override;
    void report(int32_t messageClass, int32_t level, const char* format,
                va_list arguments) override;
    void reset() override;
    void showFileName(const char* path) override;
    void showTotalTime(int32_t samples) override;
    void showCurrentTime(int32_t sample) override;
    void showNote(int32_t voice) override;
    void showMasterVolume(int32_t amplification) override;
    void showProgram(int32_t channel, int32_t program) override;
    void showVolume(int32_t channel, int32_t value) override;
    void showExpression(int32_t channel, int32_t value) override;
    void showPanning(int32_t channel, int32_t value) override;
    void showSustain(int32_t channel, int32_t value) override;
    void showPitchBend(int32_t channel, int32_t value) override;

private:
    void record(const std::string& call);
    InterfaceMode* previous_;
};
