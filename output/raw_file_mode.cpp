/*
 * Converts each block in place to the mode's encoding and sends the samples to the output file as
 * they are, with no header.
 */
#include "output/raw_file_mode.h"

#include "output/converters.h"

RawFileMode::RawFileMode()
    : FileOutputMode(44100, EncodingSigned | Encoding16Bit, "raw waveform data", 'r',
                     "output.raw", ".raw") {}

int32_t RawFileMode::open() {
    // mu-law samples are bytes, and byte order means nothing for bytes.
    if (encoding & EncodingULaw) encoding &= ~Encoding16Bit;
    // Runs after the mu-law step, so mu-law output also loses the byte-swap flag.
    if (!(encoding & Encoding16Bit)) encoding &= ~EncodingByteSwap;
    return open_output_file(*this);
}

void RawFileMode::write(int32_t* buffer, int32_t frames) {
    int32_t count = valuesPerBlock(*this, frames);
    converterFor(encoding)(buffer, count);
    // The block's length is its value count times the encoding's bytes per value.
    send_output_block(*this, buffer, size_t(count) * size_t(bytesPerValue(encoding)));
}

void RawFileMode::close() { close_output_file(*this); }
