// The console interface (letter c): messages on standard error, and a progress line when
// standard error is a terminal.
#pragma once

#include "engine/control/control_interface.h"

extern InterfaceMode consoleInterface;
