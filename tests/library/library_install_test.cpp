// The installed library as a user meets it: `cmake --install` into a temporary prefix, the
// example built with nothing but cc and pkg-config and run from there, the CMake package
// found by a project of its own (shared and static), the example's WAVE file the same as the
// veltrona program's; and a shared library that exports the API's names and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/library/support/library_fixtures.h"
#include "tests/support/run_program.h"

namespace {

const std::string Source = SOURCE_DIR;
const std::string Example = Source + "/examples/render_wav.c";
const std::string Song = Source + "/demo/demo-song.mid";

// A library built with the sanitizers needs their runtimes in the programs that link it.
#if defined(__SANITIZE_ADDRESS__)
const std::string SanitizerFlags = "-fsanitize=address,undefined";
#else
const std::string SanitizerFlags = "";
#endif

ProgramRun shell(const std::string& command, const std::string& directory) {
    return run_program({"/bin/sh", "-c", command}, directory);
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// The functions the header declares: the name before the "(" of each VT_API line.
std::set<std::string> declaredFunctions() {
    std::ifstream header(Source + "/include/veltrona/veltrona.h");
    std::set<std::string> names;
    for (std::string line; std::getline(header, line);) {
        if (line.rfind("VT_API ", 0) != 0) continue;
        size_t open = line.find('(');
        size_t start = line.rfind(' ', open);
        while (start + 1 < open && line[start + 1] == '*') ++start;
        names.insert(line.substr(start + 1, open - start - 1));
    }
    return names;
}

// The names a library defines for the programs that link it, weak ones (the C++ library's
// templates, which every program may define) left out.
std::set<std::string> definedNames(const std::vector<std::string>& nm) {
    TempDir work;
    ProgramRun run = run_program(nm, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && type != "W" && type != "V" && type != "u")
            names.insert(name);
    }
    return names;
}

// The shared library exports the API's functions and nothing else; the static one defines
// nothing else either, so that its engine never meets a program's own names.
TEST(LibraryInstall, DefinesOnlyTheApi) {
    std::set<std::string> declared = declaredFunctions();
    EXPECT_EQ(declared.size(), 23u);
    EXPECT_EQ(definedNames({"/usr/bin/nm", "-D", "--defined-only", SHARED_LIBRARY}), declared);
    EXPECT_EQ(definedNames({"/usr/bin/nm", "--defined-only", "--extern-only", STATIC_LIBRARY}),
              declared);
}

// The libraries the dynamic linker loads for `file`, as its dynamic section names them.
std::string neededLibraries(const std::string& file) {
    TempDir work;
    ProgramRun run = run_program({"/usr/bin/readelf", "-d", file}, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string needed;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("(NEEDED)") != std::string::npos) needed += line.substr(line.find('[')) + " ";
    return needed;
}

// Neither the sound card's SDL2 nor libsndfile is linked: a host using the library for its
// own output pays for neither (the engine's programs load them when they play or encode).
void expectNeitherSdlNorSndfile(const std::string& file) {
    std::string needed = neededLibraries(file);
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << file << ": " << needed;
    EXPECT_EQ(needed.find("SDL"), std::string::npos) << file << ": " << needed;
    EXPECT_EQ(needed.find("sndfile"), std::string::npos) << file << ": " << needed;
}

TEST(LibraryInstall, TheSharedLibraryLinksNeitherSdlNorSndfile) {
    expectNeitherSdlNorSndfile(SHARED_LIBRARY);
}

TEST(LibraryInstall, TheExampleBuildsAndRunsFromAnInstallPrefix) {
    TempDir prefix;
    for (const char* component : {"library", "configuration"}) {
        ProgramRun install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix",
                                          prefix.path(), "--component", component},
                                         prefix.path());
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }
    std::string libraries = prefix.file(INSTALL_LIBDIR);
    TempDir work;

    // As the README says.
    std::string environment = "export PKG_CONFIG_PATH=" + shellQuoted(libraries + "/pkgconfig") + "; ";
    ProgramRun build = shell(environment + "cc " + SanitizerFlags + " " + shellQuoted(Example) +
                                 " $(pkg-config --cflags --libs veltrona) -o render_wav",
                             work.path());
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    ProgramRun render = shell("LD_LIBRARY_PATH=" + shellQuoted(libraries) + " ./render_wav " +
                                  shellQuoted(Song) + " song.wav",
                              work.path());
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.out + render.err, "");
    std::string staticLibs = shell(environment + "pkg-config --libs --static veltrona",
                                   work.path()).out;
    EXPECT_NE(staticLibs.find("-lveltrona -lstdc++ -lm -ldl -pthread"), std::string::npos)
        << staticLibs;
    std::string wave = work.read("song.wav");
    std::string program = veltrona_output(work.path(), {"-Ow", Song});
    ASSERT_GT(program.size(), 44u + 44100 * 4);
    EXPECT_TRUE(wave == program) << wave.size() << " bytes, the program's " << program.size();

    // The other examples, as their comments say to build them.
    ProgramRun parallelBuild =
        shell(environment + "cc " + SanitizerFlags + " " +
                  shellQuoted(Source + "/examples/parallel_render.c") +
                  " $(pkg-config --cflags --libs veltrona) -pthread -o parallel_render && cc " +
                  SanitizerFlags + " " + shellQuoted(Source + "/examples/game_music.c") +
                  " $(pkg-config --cflags --libs veltrona sdl2) -o game_music",
              work.path());
    ASSERT_EQ(parallelBuild.status, 0) << parallelBuild.out << parallelBuild.err;
    ProgramRun parallel = shell("LD_LIBRARY_PATH=" + shellQuoted(libraries) +
                                    " ./parallel_render -j 2 rendered " + shellQuoted(Song),
                                work.path());
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_TRUE(work.read("rendered/demo-song.wav") == program);

    // The CMake package, with both libraries. The static one is linked into the program, so
    // it looks for the default set beside the program: run it from the prefix's bin folder, in
    // a folder whose planted kelvran.cfg must not be read.
    work.write("consumer/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\n"
               "project(consumer C)\n"
               "find_package(veltrona 0.2 REQUIRED)\n"
               "add_executable(shared_example " + Example + ")\n"
               "target_link_libraries(shared_example veltrona::veltrona)\n"
               "add_executable(static_example " + Example + ")\n"
               "target_link_libraries(static_example veltrona::veltrona_static)\n");
    ProgramRun configure = run_program(
        {CMAKE_COMMAND, "-S", "consumer", "-B", "consumer/build", "-G", "Ninja",
         "-DCMAKE_PREFIX_PATH=" + prefix.path(), "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_FLAGS=" + SanitizerFlags, "-DCMAKE_EXE_LINKER_FLAGS=" + SanitizerFlags},
        work.path());
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    ProgramRun cmakeBuild =
        run_program({CMAKE_COMMAND, "--build", "consumer/build"}, work.path());
    ASSERT_EQ(cmakeBuild.status, 0) << cmakeBuild.out << cmakeBuild.err;
    work.write("planted/kelvran.cfg", "planted line\n");
    for (const char* example : {"shared_example", "static_example"}) {
        std::string output = work.file(std::string(example) + ".wav");
        std::string installed = prefix.file(std::string("bin/") + example);
        std::filesystem::create_directories(prefix.file("bin"));
        std::filesystem::copy_file(work.file("consumer/build/") + example, installed);
        ProgramRun run =
            shell("LD_LIBRARY_PATH=" + shellQuoted(libraries) + " " + shellQuoted(installed) +
                      " " + shellQuoted(Song) + " " + shellQuoted(output),
                  work.file("planted"));
        ASSERT_EQ(run.status, 0) << example << run.err;
        EXPECT_TRUE(read_file(output) == program) << example;
        expectNeitherSdlNorSndfile(installed);
    }
}

}  // namespace
