// A lock that the user's programs share through a file of the runtime folder
// (runtime_folder.h): one holder at a time, whatever process it is. The kernel releases it
// when its holder ends, however it ends, so a killed holder never stands in anyone's way.
#pragma once

#include <string>

class RuntimeLock {
public:
    RuntimeLock() = default;
    ~RuntimeLock();
    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;

    // Takes the lock `name` (a file name in the runtime folder), waiting at most `timeoutMs`
    // for another holder to let go. False with a sentence in `error` when the folder or the
    // file cannot be used, or the wait ran out.
    bool acquire(const std::string& name, int timeoutMs, std::string* error);
    void release();
    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};
