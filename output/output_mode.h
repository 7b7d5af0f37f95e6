// Output modes: where a song's mixed blocks go. A mode is an instance with its settings and five
// operations; each run of the engine (and each song of the library) writes to an instance of its
// own. This folder includes only the control interface (engine/control/) of the engine, and
// the platform.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "engine/control/control_interface.h"

// Encoding flags of OutputMode::encoding.
enum EncodingFlag : int32_t {
    EncodingMono = 0x01,      // one channel; clear = two, interleaved left then right
    EncodingSigned = 0x02,    // two's complement; clear = unsigned (offset by half the range)
    Encoding16Bit = 0x04,     // 16-bit samples; clear = 8-bit
    EncodingULaw = 0x08,      // 8-bit G.711 mu-law samples
    EncodingByteSwap = 0x10,  // 16-bit samples most significant byte first
};

class OutputMode {
public:
    OutputMode(int32_t rate, int32_t encoding, const char* description, char letter,
               std::string fileName, const char* endings = "")
        : rate(rate), encoding(encoding), description(description), letter(letter),
          fileName(std::move(fileName)), endings(endings) {}
    virtual ~OutputMode() = default;
    OutputMode(const OutputMode&) = delete;
    OutputMode& operator=(const OutputMode&) = delete;

    int32_t rate;          // sampling rate, Hz
    int32_t encoding;      // EncodingFlag bits
    int32_t handle = -1;   // file descriptor of an open file mode; -1 closed; 1 standard output
    const char* description;
    char letter;           // selects the mode in option -O
    std::string fileName;  // output file; empty = none; "-" = standard output
    // The endings of file names that ask for this mode, such as ".ogg .oga" (the first is the
    // mode's own); none for a mode that writes no file.
    const char* endings;

    // Where the mode reports its failures, and whose play commands end a wait for a paused
    // device; set by the run before it opens the mode. Without one, reports are dropped.
    InterfaceMode* ui = nullptr;
    // Set when a block could not be written completely (an error other than a transient
    // one); reported once and cleared by the next open. The command-line program turns it
    // into a failing exit status.
    bool writeFailed = false;
    // Set when the output reached the most its format can hold and the rest of the run was
    // left out (a WAVE file stops short of 4 GiB); reported once, cleared by the next open. The
    // command-line program turns it into a failing exit status too.
    bool outputCut = false;
    // Set by a mode whose reader takes the output at its own pace (the library hands each
    // block to its caller's buffer): once the block being written is done, the song loop
    // stops instead of rendering on, and clears it.
    bool pauseAfterBlock = false;

    virtual int32_t open() = 0;  // 0, or -1 after reporting the failure
    virtual void close() = 0;    // a second close does nothing
    // Converts `frames` frames of the mix buffer in place and emits them; may block.
    virtual void write(int32_t* buffer, int32_t frames) = 0;
    virtual void drain() {}    // the song's last block has been written
    virtual void discard() {}  // playback is being cut short

    // A report through `ui` (printf rules), when there is one.
    void report(int32_t level, const char* format, ...) KELVRAN_PRINTF_FORMAT(3, 4);

    // Asks the run to stop after the block being written, as a Stop command would: an output
    // that can take nothing more (a failed write, a full format) ends the rendering instead of
    // letting it go on for nothing. The run takes back a stop nobody read (engine_main).
    void stopRun() {
        if (ui) ui->leaveCommand(CommandStop);
    }
};

// Values in one block of `frames` frames for the mode's encoding (one or two per frame).
inline int32_t valuesPerBlock(const OutputMode& mode, int32_t frames) {
    return (mode.encoding & EncodingMono) ? frames : 2 * frames;
}
