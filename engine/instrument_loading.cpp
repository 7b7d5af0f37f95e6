// Placeholder: loading is being written.
#include "engine/instrument_loading.h"

int32_t loadNeededInstruments() { return 0; }
void freeBankInstruments() {}
int32_t loadDefaultPatch(const char*) { return -1; }
