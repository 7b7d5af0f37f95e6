/*
 * A null-terminated list of interfaces, with the dumb one current initially.
 */
#include "engine/console_interface.h"
#include "engine/control_interface.h"

InterfaceMode* interfaces[] = {&dumbInterface, &consoleInterface, nullptr};
InterfaceMode* currentInterface = &dumbInterface;
