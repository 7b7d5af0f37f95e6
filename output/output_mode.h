// Output modes: where the engine's mixed blocks go. A mode is a plain record of settings
// followed by five operations; `currentOutputMode` points at the selected one.
#pragma once

#include <cstdint>
#include <string>

// Encoding flags of OutputMode::encoding.
enum EncodingFlag : int32_t {
    EncodingMono = 0x01,      // one channel; clear = two, interleaved left then right
    EncodingSigned = 0x02,    // two's complement; clear = unsigned (offset by half the range)
    Encoding16Bit = 0x04,     // 16-bit samples; clear = 8-bit
    EncodingULaw = 0x08,      // 8-bit G.711 mu-law samples
    EncodingByteSwap = 0x10,  // 16-bit samples most significant byte first
};

struct OutputMode {
    int32_t rate;          // sampling rate, Hz
    int32_t encoding;      // EncodingFlag bits
    int32_t handle;        // file descriptor of an open file mode; -1 closed; 1 standard output
    const char* description;
    char letter;           // selects the mode in option -O
    std::string fileName;  // output file; empty = none; "-" = standard output

    int32_t (*open)();  // 0, or -1 after reporting the failure
    void (*close)();    // a second close does nothing
    // Converts `frames` frames of the mix buffer in place and emits them; may block.
    void (*write)(int32_t* buffer, int32_t frames);
    void (*drain)();    // the song's last block has been written
    void (*discard)();  // playback is being cut short
};

// DART, RIFF WAVE, raw, FLAC, Ogg Vorbis, then a null entry; option -O searches it in this
// order by letter.
extern OutputMode* outputModes[];
extern OutputMode* currentOutputMode;

extern OutputMode dartMode;
extern OutputMode waveFileMode;
extern OutputMode rawFileMode;
extern OutputMode flacFileMode;
extern OutputMode oggVorbisFileMode;

// Values in one block of `frames` frames for the current encoding (one or two per frame).
inline int32_t valuesPerBlock(const OutputMode& mode, int32_t frames) {
    return (mode.encoding & EncodingMono) ? frames : 2 * frames;
}

// Set by a file mode when a block could not be written completely (an error other than a
// transient one); reported once through the interface and cleared by the next open. The
// command-line program turns it into a failing exit status.
extern bool outputWriteFailed;
