// The three programs as a user meets them: what --help and --version answer, and what
// `cmake --install` puts into a prefix (manual pages that render cleanly, the system's
// configuration that the installed veltrona reads, desktop entries that start the installed
// programs without the prefix on PATH).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const Programs[] = {"veltrona", "kelvran", "kelvran-open"};

std::string builtProgram(const std::string& name) { return std::string(BUILD_DIR "/bin/") + name; }

TEST(InstalledPrograms, AnswerHelpAndVersionWithoutADisplay) {
    // The player window's program must answer before it looks for a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    TempDir dir;
    for (const std::string program : Programs) {
        ProgramRun help = run_program({builtProgram(program), "--help"}, dir.path());
        EXPECT_EQ(help.status, 0) << program << help.err;
        EXPECT_NE(help.out.find(program), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("sage"), std::string::npos) << help.out;  // "Usage"

        ProgramRun version = run_program({builtProgram(program), "--version"}, dir.path());
        EXPECT_EQ(version.status, 0) << program << version.err;
        EXPECT_EQ(version.out, program + " " KELVRAN_VERSION "\n");
    }
}

// The program an Exec line starts: its first word, unquoted (with the backslash escapes of
// the quoted form and of the entry's strings undone).
std::string execProgram(const std::string& exec) {
    if (exec.empty() || exec[0] != '"') return exec.substr(0, exec.find(' '));
    std::string unescaped;
    for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;  // string level: "\\" is "\"
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;  // quoting level: "\x" is "x"
        unescaped += exec[i];
    }
    return unescaped;
}

TEST(InstalledPrograms, InstallGivesCleanManualPagesAndEntriesThatStartTheInstalledPrograms) {
    TempDir root;
    for (std::string prefix : {root.file("usr"), root.file("my programs")}) {
        ProgramRun install =
            run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}, root.path());
        ASSERT_EQ(install.status, 0) << install.out << install.err;

        for (const std::string program : Programs) {
            std::string page = prefix + "/share/man/man1/" + program + ".1";
            ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
            ProgramRun man = run_program({"/usr/bin/man", "--warnings", "-l", page}, root.path());
            EXPECT_EQ(man.status, 0) << page;
            EXPECT_EQ(man.err, "") << page;
            EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos) << man.out;
        }

        // The system's configuration, installed beside the programs, is what they read when
        // the user has none; it sources the default set, whose folder patches are found in.
        setenv("HOME", root.file("home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("VELTRONA_CONFIG");
        ProgramRun show = run_program({prefix + "/bin/veltrona", "--show-config"}, root.path());
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_NE(show.out.find("Configuration: " + prefix + "/etc/kelvran/kelvran.cfg\n"),
                  std::string::npos)
            << show.out;
        EXPECT_NE(show.out.find("\n  " + prefix + "/share/kelvran\n"), std::string::npos)
            << show.out;

        int entries = 0;
        std::string applications = prefix + "/share/applications";
        for (const auto& file : std::filesystem::directory_iterator(applications)) {
            ++entries;
            std::string text = read_file(file.path().string());
            size_t exec = text.find("\nExec=");
            ASSERT_NE(exec, std::string::npos) << text;
            exec += 6;
            std::string program = execProgram(text.substr(exec, text.find('\n', exec) - exec));
            EXPECT_EQ(program.rfind(prefix + "/bin/", 0), 0u) << program;
            EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
        }
        EXPECT_EQ(entries, 2);
    }
}

}  // namespace
