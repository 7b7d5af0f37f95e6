// Runs a program of the project as a user would, and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status;       // exit status, or 128 + signal number when it was killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `arguments` (the first is the program's path) in `directory`, with `input` on its
// standard input, and waits for it.
ProgramRun run_program(const std::vector<std::string>& arguments, const std::string& directory,
                       const std::string& input = "");
