// A system library opened on first use instead of linked: the sound card (SDL2) and the
// encoded file formats (libsndfile) pull dozens of libraries into a process (display servers,
// sound servers, codecs), which a run writing WAVE or raw never needs and should not pay for
// at start-up.
//
// The library is looked up by its versioned name the way the dynamic linker finds linked
// libraries (the system's folders, the caller's own LD_LIBRARY_PATH), never in the current
// folder, and stays loaded for the rest of the process.
#pragma once

#include <string>
#include <vector>

struct LibraryFunction {
    const char* name;
    void** address;  // where the function's address goes
};

// The entry for a member of a table of function pointers.
template <class Function>
LibraryFunction library_function(const char* name, Function& pointer) {
    return {name, reinterpret_cast<void**>(&pointer)};
}

// Opens `fileName` (a versioned soname such as "libsndfile.so.1") and stores the address of
// each function named. Returns true when all were found; otherwise the dynamic linker's text
// in `error`, and the addresses already stored must not be used.
bool load_system_library(const char* fileName, const std::vector<LibraryFunction>& functions,
                         std::string& error);

// The table of functions `Functions` (whose entries() names them) from `fileName`, loaded at
// the first call (by one thread; the others wait for it) and kept for the process: a library
// that was missing stays missing. Null when it could not be loaded, with the reason in
// `reason`.
template <class Functions>
const Functions* system_library_functions(const char* fileName, std::string& reason) {
    struct Loaded {
        Functions table{};
        bool complete = false;
        std::string reason;
    };
    static const Loaded loaded = [fileName] {
        Loaded attempt;
        attempt.complete = load_system_library(fileName, attempt.table.entries(), attempt.reason);
        return attempt;
    }();
    if (!loaded.complete) {
        reason = loaded.reason;
        return nullptr;
    }
    return &loaded.table;
}

// "<user> needs <library>, which could not be loaded: <reason>".
std::string library_missing_message(const char* user, const char* library,
                                    const std::string& reason);
