#include "output/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "output/raw_file_mode.h"
#include "tests/support/capture_interface.h"

namespace {

// A non-blocking pipe takes a little at a time and then refuses with EAGAIN until the reader
// catches up; every byte must still arrive, in order, without a failure being reported.
TEST(FileWriter, ANonBlockingPipeGetsEveryByte) {
    CaptureInterface capture;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);

    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 12));
    std::vector<uint8_t> received;
    std::thread reader([&] {
        uint8_t chunk[4096];
        ssize_t got;
        while ((got = read(ends[0], chunk, sizeof chunk)) > 0) {
            received.insert(received.end(), chunk, chunk + got);
            if (received.size() % (64 * 1024) < sizeof chunk)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    RawFileMode mode;
    mode.fileName = "pipe";
    mode.handle = ends[1];
    mode.ui = &capture;
    EXPECT_EQ(write_output_bytes(mode, bytes.data(), bytes.size()), bytes.size());
    close(ends[1]);
    mode.handle = -1;  // closed above
    reader.join();
    close(ends[0]);

    EXPECT_FALSE(mode.writeFailed);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(received == bytes);
}

}  // namespace
