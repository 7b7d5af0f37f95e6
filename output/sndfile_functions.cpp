/*
 * Lists the six libsndfile functions by symbol name and loads them from libsndfile.so.1.
 */
#include "output/sndfile_functions.h"

// Each entry pairs a symbol name with the member it fills.
std::vector<LibraryFunction> SndfileFunctions::entries() {
    return {library_function("sf_open_virtual", open_virtual),
            library_function("sf_format_check", format_check),
            library_function("sf_command", command),
            library_function("sf_writef_short", writef_short),
            library_function("sf_close", close),
            library_function("sf_strerror", strerror)};
}

const SndfileFunctions* sndfile_functions(std::string& reason) {
    return system_library_functions<SndfileFunctions>("libsndfile.so.1", reason);
}
