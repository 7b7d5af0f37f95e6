// Where the programs (veltrona and kelvran) look for their configuration when none is named
// with -c. The first of these files that exists is read:
//   1. $VELTRONA_CONFIG, when the variable is set (the file it names must then exist);
//   2. $XDG_CONFIG_HOME/kelvran/kelvran.cfg (~/.config/kelvran/kelvran.cfg without the
//      variable): the user's own;
//   3. <sysconfdir>/kelvran/kelvran.cfg (/etc/kelvran/kelvran.cfg for a program installed
//      under /usr): the system's, which the administrator may edit; as installed it sources
//      the default set;
//   4. the default set installed with the program (../share/kelvran/kelvran.cfg beside it;
//      the build tree has the installed layout).
// The current folder is never looked in: a kelvran.cfg there is read only when named with -c.
#pragma once

#include <string>
#include <vector>

struct ConfigurationPlace {
    std::string file;   // empty: the place is not defined (its variable is not set)
    std::string label;  // what the place is, as --show-config tells it
    bool required;      // named by the user: a missing file is an error, not a reason to go on
};

// What the places are made of: the environment's values (null when a variable is not set)
// and the files of the installation.
struct ConfigurationSources {
    const char* veltronaConfig;
    const char* xdgConfigHome;
    const char* home;
    std::string systemFile;
    std::string defaultSetFile;
};

// The places, in the order they are tried.
std::vector<ConfigurationPlace> configuration_places(const ConfigurationSources& sources);

// The sources of this process: its environment, the system file of the prefix it was built
// for, and the default set beside the program.
ConfigurationSources this_process_configuration_sources();
