#pragma once

#include <sys/types.h>

#include <string>

// A virtual X display (Xvfb) for the programs this test process starts, on a free display
// number so that test programs running in parallel never share one: while it runs, DISPLAY
// names it and QT_QPA_PLATFORM is "xcb". Without Xvfb nothing changes.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    bool running() const { return server_ > 0; }

private:
    pid_t server_ = -1;
    std::string oldPlatform_;
};
