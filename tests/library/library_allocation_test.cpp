// Rendering and seeking allocate nothing: every allocation of the process is counted (the
// program's malloc takes the place of the C library's for the shared library too), and none
// may happen inside vt_render, vt_seek or the song's information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/library/support/library_fixtures.h"
#include "veltrona/veltrona.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* memory, size_t size);

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

extern "C" void* malloc(size_t size) {
    if (counting) ++allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
    if (counting) ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* memory, size_t size) {
    if (counting) ++allocations;
    return __libc_realloc(memory, size);
}

namespace {

template <class Call>
long allocationsOf(Call call) {
    allocations = 0;
    counting = true;
    call();
    counting = false;
    return allocations;
}

TEST(LibraryAllocation, RenderingAndSeekingAllocateNothing) {
    FixtureSet fixtures;
    vt_synth* synth = start_library(fixtures.configuration.c_str());
    vt_song* song = nullptr;
    ASSERT_EQ(vt_song_open_file(synth, fixtures.song.c_str(), &song), VT_OK);
    std::vector<int16_t> buffer(2 * 65536);
    int32_t total = 0;
    for (int32_t frames : {1, 100, 4095, 4096, 65536, 3}) {
        int32_t rendered = 0;
        EXPECT_EQ(allocationsOf([&] { rendered = vt_render(song, buffer.data(), frames); }), 0)
            << frames;
        EXPECT_EQ(rendered, frames);
        total += rendered;
    }
    vt_song_info info;
    EXPECT_EQ(allocationsOf([&] {
                  vt_seek(song, 200000);
                  vt_song_get_info(song, &info);
                  vt_song_position(song);
                  vt_seek(song, info.total_frames - 5);
              }),
              0);
    EXPECT_EQ(allocationsOf([&] { total = vt_render(song, buffer.data(), 65536); }), 0);
    EXPECT_EQ(total, 5);
    // The count works: opening a song allocates.
    vt_song* other = nullptr;
    EXPECT_GT(allocationsOf([&] { vt_song_open_file(synth, fixtures.song.c_str(), &other); }), 0);
    vt_end(synth);
}

}  // namespace

#else

TEST(LibraryAllocation, RenderingAndSeekingAllocateNothing) {
    GTEST_SKIP() << "the sanitizer owns malloc in this build";
}

#endif
