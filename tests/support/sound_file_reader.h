// Every value of a sound file as 16-bit samples, read with libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

struct SoundFile {
    bool opened = false;
    SF_INFO info{};
    std::vector<int16_t> samples;
};

SoundFile read_sound_file(const std::string& path);
