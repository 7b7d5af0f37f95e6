// Settings, cache and runtime folders of the test process's own (XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR), so that parallel tests never share stored settings,
// downloads or player registrations; removed with everything in them when the object goes.
#pragma once

#include <string>

class PrivateTestFolders {
public:
    // `prefix` names the temporary folder (e.g. "kelvran-player").
    explicit PrivateTestFolders(const char* prefix);
    ~PrivateTestFolders();
    bool ok() const { return !folder_.empty(); }

private:
    std::string folder_;
};
