// Starting another program of the user's: detached from the caller (it outlives it and is
// never the caller's child to wait for), in a given folder, with the caller's environment and
// none of the caller's open files: its standard input is empty, its standard output and error
// go to a file of its own.
#pragma once

#include <sys/types.h>

#include <string>

// True when `path` names a regular file that may be executed.
bool is_executable_file(const std::string& path);

// Starts `program` (an absolute path) with no arguments in `directory`, its output and errors
// written to `outputPath` (emptied first; /dev/null when empty or it cannot be opened). True
// with the new process's id once the program has been executed; false with a sentence in
// `error` when the folder or the program cannot be used.
bool start_detached_program(const std::string& program, const std::string& directory,
                            const std::string& outputPath, pid_t* pid, std::string* error);

// True while a process with this id exists.
bool process_exists(pid_t pid);
