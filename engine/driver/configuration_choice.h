// Which configuration one call of the engine's entry reads: the files named with -c, in order,
// or else the first of the run's configuration places that exists (engine/config/
// configuration_places.h), and the report of --show-config.
#pragma once

#include <string>
#include <vector>

#include "engine/driver/engine_run.h"

enum class PlaceState { NotSet, Absent, Read, Failed, NotLookedAt };

struct ConfigurationChoice {
    bool named = false;               // -c named the files
    std::vector<std::string> files;   // the files read (or tried, for a failure)
    std::vector<PlaceState> places;   // one per place of the run
    bool read = false;                // all of them were read without error
};

// Reads the configuration into the run's synth; the reader and the opener write what goes
// wrong, and "No configuration found" names the places looked in.
ConfigurationChoice read_chosen_configuration(EngineRun& run,
                                              const std::vector<const char*>& named);

// On standard output: the file read, the places in their order with what was found there, and
// the folders patch files are looked for in.
void print_configuration_report(const EngineRun& run, const ConfigurationChoice& choice);
