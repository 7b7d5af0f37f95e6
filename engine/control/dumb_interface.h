// The dumb interface (letter d): shows messages in a message box captioned "KELVRANDEMION", but
// only until it is first opened; shows nothing while playing; takes play commands from its
// command word.
#pragma once

#include "engine/control/control_interface.h"

class DumbInterface : public InterfaceMode {
public:
    DumbInterface() : InterfaceMode("dumb interface", 'd') {}
    void report(int32_t messageClass, int32_t level, const char* format,
                va_list arguments) override;
};
