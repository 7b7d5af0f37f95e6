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

class CaptureInterface {
public:
    // Installs the capturing record as currentInterface; the destructor puts back the one
    // that was current before.
    explicit CaptureInterface(int32_t verbosity = 99);
    ~CaptureInterface();

    std::vector<CapturedMessage> messages;
    std::vector<int32_t> shownNotes;  // voice numbers passed to showNote
    std::vector<std::string> displayCalls;  // "showVolume 3 100", "reset", ...
    std::vector<int32_t> displayPositions;  // the song position at each display call

    // Called after every block the song loop polls for commands (hook for tests that steer
    // a running song); empty by default.
    std::function<void()> onReadCommand;

    // Texts of all messages, in order.
    std::vector<std::string> texts() const;
    // True when a message with exactly this text was recorded.
    bool has(const std::string& text) const;
    // True when some message contains this text.
    bool contains(const std::string& part) const;

    InterfaceMode record;

private:
    InterfaceMode* previous_;
    CaptureInterface* previousActive_;
};
