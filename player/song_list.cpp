/*
 * Holds the play list as entries with ids that never repeat, and the index of the current entry,
 * all under one mutex. The window edits it through replace, append, remove, reorder and
 * set_current, while the player thread calls take_current before a song and step after it.
 * Removing the current entry leaves current_ on the entry that slid into its place and sets
 * currentRemoved_; the next step or reorder uses that flag up and clears it.
 */
#include "player/song_list.h"

#include <algorithm>

void SongList::replace(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
    // nextId_ is never reset, so an id kept from an older list never matches a new entry, and 0 is
    // never given out.
    for (const std::string& path : paths) entries_.push_back({nextId_++, path});
    current_ = entries_.empty() ? -1 : 0;
    currentRemoved_ = false;
    ended_ = false;
}

bool SongList::append(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back({nextId_++, path});
    if (current_ < 0) current_ = 0;
    return ended_;
}

bool SongList::remove(const std::vector<uint64_t>& ids) {
    std::lock_guard<std::mutex> guard(lock_);
    bool currentGone = false;
    for (uint64_t id : ids) {
        int index = indexLocked(id);
        if (index < 0) continue;
        entries_.erase(entries_.begin() + index);
        // With [A,B,C,D] and C current (2), removing C then A leaves current_ at 2 on D, then
        // lowers it to 1, still on D.
        if (index < current_) {
            --current_;
        } else if (index == current_) {
            // The entry that follows takes its place (current_ may now stand past the end).
            currentGone = true;
            currentRemoved_ = true;
        }
    }
    if (entries_.empty()) {
        current_ = -1;
        currentRemoved_ = false;
    }
    return currentGone;
}

void SongList::reorder(const std::vector<uint64_t>& ids) {
    std::lock_guard<std::mutex> guard(lock_);
    if (currentRemoved_) {
        // The place of a removed entry means nothing in another order: the entry that took
        // it simply comes next.
        currentRemoved_ = false;
        // current_ moves back to the entry before the vacated place, or to the last entry when it
        // ran past the end, so that step's +1 reaches the next entry in the new order; when the
        // vacated place was the first, current_ becomes -1 and the next step starts from the top.
        if (current_ >= int(entries_.size())) current_ = int(entries_.size()) - 1;
        else current_ = std::max(current_ - 1, -1);
    }
    // 0 means no current entry here, since ids start at 1.
    uint64_t currentId = current_ >= 0 ? entries_[size_t(current_)].id : 0;
    std::vector<Entry> ordered;
    for (uint64_t id : ids) {
        int index = indexLocked(id);
        if (index >= 0) ordered.push_back(entries_[size_t(index)]);
    }
    for (const Entry& entry : entries_)
        if (std::find(ids.begin(), ids.end(), entry.id) == ids.end()) ordered.push_back(entry);
    entries_ = std::move(ordered);
    if (currentId != 0) current_ = indexLocked(currentId);
}

void SongList::set_current(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= int(entries_.size())) return;
    current_ = index;
    currentRemoved_ = false;
    ended_ = false;
}

std::vector<SongList::Entry> SongList::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

int SongList::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return int(entries_.size());
}

int SongList::current() const {
    std::lock_guard<std::mutex> guard(lock_);
    // A current_ left past the end by a removal reads as the last entry; an empty list gives -1.
    return std::min(current_, int(entries_.size()) - 1);
}

bool SongList::current_entry(Entry* entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    int index = std::min(current_, int(entries_.size()) - 1);
    if (index < 0) return false;
    *entry = entries_[size_t(index)];
    return true;
}

bool SongList::take_current(Entry* entry) {
    std::lock_guard<std::mutex> guard(lock_);
    int index = std::min(current_, int(entries_.size()) - 1);
    if (index < 0) {
        ended_ = true;
        return false;
    }
    *entry = entries_[size_t(index)];
    return true;
}

int SongList::index_of(uint64_t id) const {
    std::lock_guard<std::mutex> guard(lock_);
    return indexLocked(id);
}

bool SongList::step(bool back) {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;  // until a next entry is found
    if (entries_.empty()) return false;
    bool taken = currentRemoved_;
    currentRemoved_ = false;
    if (back) {
        current_ = std::max(current_ - 1, 0);
        ended_ = false;
        return true;
    }
    // After a removal the entry already at current_ is the next one: with two entries left and
    // current_ at 2, next is 2, so current_ falls back to 1 and the list has ended.
    int next = taken ? current_ : current_ + 1;
    if (next >= int(entries_.size())) {
        current_ = int(entries_.size()) - 1;
        return false;
    }
    current_ = next;
    ended_ = false;
    return true;
}

// Linear search by id; callers already hold lock_.
int SongList::indexLocked(uint64_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return int(i);
    return -1;
}
