// The play list the window shows and the player thread plays: MIDI files in order, and the
// entry that plays now (or played last, or plays next when Play is pressed). The window
// changes it on the main thread while the player thread asks it, between two songs, which
// file comes next; one lock keeps the two apart.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SongList {
public:
    struct Entry {
        uint64_t id;  // stays with the file while the list is reordered
        std::string path;
    };

    // The list becomes `paths`, the first of them current.
    void replace(const std::vector<std::string>& paths);
    // Appends `path`; true when the list being played has already ended (its last step found
    // no next entry), so that the entry will not be played unless a new run starts.
    bool append(const std::string& path);
    // Removes the entries with these ids. When the current entry goes, the one that took its
    // place comes next (true is returned then, so that a song that plays can be left).
    bool remove(const std::vector<uint64_t>& ids);
    // Puts the entries in the order of `ids` (the same entries, moved by the user); ids not in
    // the list are passed over and entries missing from `ids` keep their place at the end.
    void reorder(const std::vector<uint64_t>& ids);
    void set_current(int index);

    std::vector<Entry> entries() const;
    int size() const;
    // Index of the current entry; -1 when the list is empty.
    int current() const;
    // The current entry; false when the list is empty.
    bool current_entry(Entry* entry) const;
    // Index of the entry with this id, or -1.
    int index_of(uint64_t id) const;

    // The player thread, before each song: the current entry; false, when the list is empty,
    // with the list ended as by a step that found no next entry (an entry appended from now
    // on is told apart).
    bool take_current(Entry* entry);
    // What a song's end leads to (the player thread, between two songs): the next entry, the
    // one before for `back` (the first stays the first), or the one that took the place of a
    // removed current entry. False, with the current entry kept, when the list has ended.
    bool step(bool back);

private:
    int indexLocked(uint64_t id) const;

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    int current_ = -1;
    bool currentRemoved_ = false;  // the entry at current_ took the place of the one that played
    bool ended_ = false;           // the last step found no next entry
    uint64_t nextId_ = 1;
};
