#include "platform/system_library.h"

#include <dlfcn.h>

bool load_system_library(const char* fileName, const std::vector<LibraryFunction>& functions,
                         std::string& error) {
    // A name without a slash is never looked up in the current folder.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : fileName;
        return false;
    }
    for (const LibraryFunction& function : functions) {
        dlerror();
        *function.address = dlsym(library, function.name);
        if (!*function.address) {
            const char* reason = dlerror();
            error = reason ? reason : std::string(fileName) + ": no " + function.name;
            // The handle stays open: a later attempt finds the same library anyway.
            return false;
        }
    }
    return true;
}

std::string library_missing_message(const char* user, const char* library,
                                    const std::string& reason) {
    return std::string(user) + " needs " + library + ", which could not be loaded: " + reason;
}
