#include "output/output_mode.h"

OutputMode* outputModes[] = {&dartMode, &waveFileMode, &rawFileMode, nullptr};
OutputMode* currentOutputMode = &dartMode;
bool outputWriteFailed = false;
