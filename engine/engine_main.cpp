// Placeholder: the entry is being written.
#include "engine/engine_main.h"

int32_t engine_main(int32_t, char**) { return 1; }
