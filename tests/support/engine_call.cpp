/*
 * Runs engine_main in the test process on one shared EngineRun, capturing stdout and stderr around
 * the call and returning both with the status.
 */
#include "tests/support/engine_call.h"

#include <gtest/gtest.h>

#include "engine/driver/engine_main.h"

EngineRun& test_run() {
    // Allocated once and never freed, so the run is never destroyed during static destruction at
    // exit.
    static EngineRun& run = *new EngineRun;
    return run;
}

EngineCall call_engine_main(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // argv points into the by-value `arguments`, which outlive the call. The final null ends the
    // array as main's convention expects.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int32_t status = engine_main(test_run(), int32_t(arguments.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}
