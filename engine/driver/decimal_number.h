// The decimal numbers of the options live with the configuration reader, which reads them too;
// the player window's Properties dialog includes them from here.
#pragma once

#include "engine/config/decimal_number.h"
