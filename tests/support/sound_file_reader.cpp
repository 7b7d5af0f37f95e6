/*
 * Reads a whole sound file through libsndfile as 16-bit samples, 4096 at a time, channels
 * interleaved; opened stays false when sf_open fails.
 */
#include "tests/support/sound_file_reader.h"

SoundFile read_sound_file(const std::string& path) {
    SoundFile file;
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &file.info);
    if (!sound) return file;
    file.opened = true;
    int16_t block[4096];
    for (sf_count_t got; (got = sf_read_short(sound, block, 4096)) > 0;)
        file.samples.insert(file.samples.end(), block, block + got);
    sf_close(sound);
    return file;
}
