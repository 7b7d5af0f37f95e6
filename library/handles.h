// The synths and songs the library has given out. A handle is a number never used twice in the
// process, so a handle kept after its synth ended or its song closed (or one never given) is
// recognised and refused instead of followed. Looking a handle up takes its table's lock in
// shared mode only, so that calls on different songs never wait for one another; giving a
// handle out or taking it back takes it alone, for as long as one entry changes.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

template <class Object>
class HandleTable {
public:
    // Gives `object` the number `number` (from next_handle_number).
    void add(uint64_t number, std::shared_ptr<Object> object) {
        std::unique_lock<std::shared_mutex> hold(lock_);
        entries_.emplace(number, std::move(object));
    }
    // The object of a handle, or null; it stays alive while the caller holds it.
    std::shared_ptr<Object> find(uint64_t number) const {
        std::shared_lock<std::shared_mutex> hold(lock_);
        auto entry = entries_.find(number);
        return entry == entries_.end() ? nullptr : entry->second;
    }
    // Takes the handle back: the object, or null when the handle is not (or no longer) given.
    std::shared_ptr<Object> take(uint64_t number) {
        std::unique_lock<std::shared_mutex> hold(lock_);
        auto entry = entries_.find(number);
        if (entry == entries_.end()) return nullptr;
        std::shared_ptr<Object> object = std::move(entry->second);
        entries_.erase(entry);
        return object;
    }

private:
    mutable std::shared_mutex lock_;
    std::unordered_map<uint64_t, std::shared_ptr<Object>> entries_;
};

// A number for a new handle, never 0 and never given before in the process.
uint64_t next_handle_number();

template <class Handle>
Handle* handle_of(uint64_t number) {
    return reinterpret_cast<Handle*>(uintptr_t(number));
}

inline uint64_t number_of(const void* handle) {
    return uint64_t(reinterpret_cast<uintptr_t>(handle));
}
