#include "output/output_mode.h"

OutputMode* outputModes[] = {&dartMode, &waveFileMode, &rawFileMode, &flacFileMode,
                             &oggVorbisFileMode, nullptr};
OutputMode* currentOutputMode = &dartMode;
bool outputWriteFailed = false;
