// Where the plug-in stores what a page sends it: a folder of the user's own
// ($XDG_CACHE_HOME/kelvran/downloads), under a name taken from the stream's address and made
// safe, so that a page can neither reach a file outside that folder nor replace one of the
// user's files. The data arrive in a hidden temporary file that takes the name only once the
// stream has ended well; a stored download therefore replaces an earlier file of the same name
// whole, and a broken one leaves nothing behind. A temporary file stays locked while its
// download runs, so that one left by a program that was killed is known and removed later.
#pragma once

#include <cstddef>
#include <string>

// Longest name stored (the instance keeps the name in 256 bytes).
constexpr size_t MaxDownloadNameLength = 255;
// Largest download stored: far beyond any song the engine can play, far below a full disk.
constexpr size_t MaxDownloadBytes = 16 << 20;
// The same in words, for messages.
extern const char* const MaxDownloadSizeText;  // "16 MiB"

// Removes the temporary files of downloads whose program ended without finishing them (their
// lock is free); those of downloads still running stay. Nothing happens when the downloads
// folder is missing or not a private folder.
void remove_abandoned_downloads();

// The downloads folder's path (not made): $XDG_CACHE_HOME/kelvran/downloads, or
// $HOME/.cache/kelvran/downloads when XDG_CACHE_HOME is unset or not absolute.
std::string downloads_folder_path();

// The part of `url` after its last "/" (the whole of it without one), percent-decoded
// ("My%20Song.mid" is "My Song.mid"), when it is a safe file name: not empty, not beginning
// with "." (so not "." or ".." either), without "/" and without control characters (C0, DEL
// and C1), at most 255 bytes. False otherwise.
bool download_name_from_url(const char* url, std::string* name);

// One download being received.
class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();  // discards an unfinished file
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Makes the downloads folder when needed and opens a temporary file in it for `name`.
    bool open(const std::string& name, std::string* error);
    // Appends bytes; false (and the download is spoilt) when they cannot all be written, or
    // would make the download larger than MaxDownloadBytes (then too_large() is true).
    bool write(const void* bytes, size_t length);
    // Closes the file and gives it its name, replacing an earlier file of that name. False
    // (and nothing stored) when the download was spoilt or the name cannot be given.
    bool finish();
    // Closes and deletes the file.
    void discard();
    // Deletes the stored file (after finish()).
    void remove_stored();

    bool is_open() const { return descriptor_ >= 0; }
    bool too_large() const { return tooLarge_; }
    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }

private:
    int descriptor_ = -1;
    bool spoilt_ = false;
    bool tooLarge_ = false;
    size_t written_ = 0;
    std::string folder_;
    std::string name_;
    std::string temporaryPath_;
};
