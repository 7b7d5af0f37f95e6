// Runs the engine's entry in the test process, as the veltrona program would, and keeps what
// it wrote on standard output and standard error. The calls of one test program share one
// engine run (every test case runs in a process of its own), as the player window's calls share
// the player's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/driver/engine_run.h"

struct EngineCall {
    int32_t status;
    std::string out;
    std::string err;
};

// The run of this test process; made on first use.
EngineRun& test_run();

// `arguments` start with the program's name.
EngineCall call_engine_main(std::vector<std::string> arguments);
