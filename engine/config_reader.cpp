// Placeholder: the reader is being written.
#include "engine/config_reader.h"

int read_configuration(const char*) { return -1; }
