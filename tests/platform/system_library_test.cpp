// System libraries opened on first use: a library or a function that is missing gives the
// dynamic linker's reason, which the message to the user carries.
#include <gtest/gtest.h>

#include <string>

#include "platform/system_library.h"

namespace {

TEST(SystemLibrary, LoadsFunctionsOrSaysWhyNot) {
    using Puts = int (*)(const char*);
    Puts puts = nullptr;
    std::string error;
    EXPECT_TRUE(load_system_library("libc.so.6", {{"puts", reinterpret_cast<void**>(&puts)}},
                                    error));
    EXPECT_NE(puts, nullptr);

    EXPECT_FALSE(load_system_library("libkelvran-absent.so.9",
                                     {{"puts", reinterpret_cast<void**>(&puts)}}, error));
    EXPECT_NE(error.find("libkelvran-absent.so.9"), std::string::npos) << error;

    void* absent = nullptr;
    EXPECT_FALSE(load_system_library("libc.so.6", {{"kelvran_absent_function", &absent}}, error));
    EXPECT_NE(error.find("kelvran_absent_function"), std::string::npos) << error;

    EXPECT_EQ(library_missing_message("The FLAC file output", "libsndfile", "gone"),
              "The FLAC file output needs libsndfile, which could not be loaded: gone");
}

}  // namespace
