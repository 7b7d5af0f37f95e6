// The control interface of the library: shows nothing and takes no play commands (the caller
// steers by its calls), writes none of the engine's own lines, keeps the engine's last error
// report and the configuration reader's first complaint for the failing call, collects the
// texts of the song being read, and turns the engine's fatal stop into an unwinding of the
// call (EngineFatalStop) instead of the end of the process.
#pragma once

#include <string>
#include <vector>

#include "engine/control/control_interface.h"

// Thrown by the fatal stop while a call runs: the engine asked for more memory than its limit
// allows, or memory ran out.
struct EngineFatalStop {};

class LibraryInterface : public InterfaceMode {
public:
    LibraryInterface();

    void report(int32_t messageClass, int32_t level, const char* format,
                va_list arguments) override;
    void reportComplaint(const char* format, va_list arguments) override;
    [[noreturn]] void fatalStop() override;

    // The engine's last report at level 0 (errors and essential notices) since the last
    // forgetReports, or "".
    const char* lastReport() const { return lastReport_; }
    // The first complaint of the configuration reader since the last forgetReports, or ""
    // (the reader goes on after some of them, and its first is the one that explains).
    const char* firstComplaint() const { return firstComplaint_; }
    void forgetReports();

    // While a song is read, its text events go to `texts`; null stops collecting.
    std::vector<std::string>* songTexts = nullptr;

private:
    char lastReport_[1024] = "";
    char firstComplaint_[1024] = "";
};
