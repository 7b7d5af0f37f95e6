// Runs the engine's entry in the test process, as the veltrona program would, and keeps what
// it wrote on standard output and standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EngineCall {
    int32_t status;
    std::string out;
    std::string err;
};

// `arguments` start with the program's name.
EngineCall call_engine_main(std::vector<std::string> arguments);
