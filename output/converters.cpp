// Placeholder: the converters are being written.
#include "output/converters.h"

void toSigned16(int32_t*, int32_t) {}
void toUnsigned16(int32_t*, int32_t) {}
void toSigned16Swapped(int32_t*, int32_t) {}
void toUnsigned16Swapped(int32_t*, int32_t) {}
void toSigned8(int32_t*, int32_t) {}
void toUnsigned8(int32_t*, int32_t) {}
void toULaw(int32_t*, int32_t) {}
static const uint8_t placeholderTable[8192] = {};
const uint8_t* const ulawTable = placeholderTable;
SampleConverter converterFor(int32_t) { return toSigned16; }
int32_t bytesPerValue(int32_t) { return 2; }
