/*
 * A null entry ends the table of selectable interfaces, and the dumb one is current until another
 * is chosen.
 */
#include "engine/control/console_interface.h"
#include "engine/control/control_interface.h"

InterfaceMode* interfaces[] = {&dumbInterface, &consoleInterface, nullptr};
InterfaceMode* currentInterface = &dumbInterface;
