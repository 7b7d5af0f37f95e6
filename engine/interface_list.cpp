#include "engine/control_interface.h"

InterfaceMode* interfaces[] = {&dumbInterface, nullptr};
InterfaceMode* currentInterface = &dumbInterface;
