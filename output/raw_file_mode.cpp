// The raw file mode (`rawFileMode`, letter r): converted samples alone, in any encoding.
#include "output/converters.h"
#include "output/file_writer.h"
#include "output/output_mode.h"

namespace {

int32_t rawOpen() {
    OutputMode& mode = rawFileMode;
    // mu-law samples are bytes, and byte order means nothing for bytes.
    if (mode.encoding & EncodingULaw) mode.encoding &= ~Encoding16Bit;
    if (!(mode.encoding & Encoding16Bit)) mode.encoding &= ~EncodingByteSwap;
    return open_output_file(mode);
}

void rawWrite(int32_t* buffer, int32_t frames) {
    OutputMode& mode = rawFileMode;
    int32_t count = valuesPerBlock(mode, frames);
    converterFor(mode.encoding)(buffer, count);
    send_output_block(mode, buffer, size_t(count) * size_t(bytesPerValue(mode.encoding)));
}

void rawClose() { close_output_file(rawFileMode); }

void nothing() {}

}  // namespace

OutputMode rawFileMode = {44100, EncodingSigned | Encoding16Bit, -1, "raw waveform data", 'r',
                          "output.raw", rawOpen, rawClose, rawWrite, nothing, nothing};
