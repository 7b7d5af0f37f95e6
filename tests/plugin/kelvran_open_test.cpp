// kelvran-open against the stand-in player, both real processes: a copy of kelvran-open beside
// the stand-in starts it as its own player. Several at once deliver every file and start one
// player; a player that does not answer is reported, within a bound, and not doubled; paths
// the player cannot take are refused before anything starts.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/command_channel.h"
#include "platform/hand_off_protocol.h"
#include "platform/runtime_folder.h"
#include "platform/window_registry.h"
#include "tests/plugin/support/plugin_test_support.h"
#include "tests/support/run_program.h"

namespace {

using Lines = std::vector<std::string>;

class KelvranOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = player_.path() + "/kelvran-open";
        std::filesystem::copy_file(built_program("kelvran-open"), program_);
    }

    std::string song(const std::string& name) { return songs_.write(name, "MThd"); }
    ProgramRun open(const std::vector<std::string>& files) {
        std::vector<std::string> arguments{program_};
        arguments.insert(arguments.end(), files.begin(), files.end());
        return run_program(arguments, songs_.path());
    }
    // Two kelvran-open at once, one file each.
    std::pair<ProgramRun, ProgramRun> openTwoAtOnce(const std::string& first, const std::string& second) {
        // std::launch::async puts each run on its own thread, so the two kelvran-open processes
        // really overlap; the lambdas capture the arguments by reference, which is sound because
        // both get() calls finish before this function returns.
        auto one = std::async(std::launch::async, [&] { return open({first}); });
        auto other = std::async(std::launch::async, [&] { return open({second}); });
        return {one.get(), other.get()};
    }
    // The files the stand-in was handed, checking that each 412 is followed by its Play (400)
    // before the next file: otherwise the player would play one file twice and lose another.
    std::vector<std::string> handedFiles(const Lines& log) {
        std::vector<std::string> files;
        for (size_t i = 0; i < log.size(); ++i) {
            // rfind with position 0 is a prefix test: only lines that begin with "412 sent "
            // count.
            if (log[i].rfind("412 sent ", 0) != 0) continue;
            // 9 is the length of "412 sent ", so what remains is the handed path.
            files.push_back(log[i].substr(9));
            // The bounds check comes first, so a 412 on the last line fails the expectation
            // instead of reading past the end of the log.
            EXPECT_TRUE(i + 1 < log.size() && log[i + 1] == "400 posted") << "after " << log[i];
        }
        return files;
    }
    size_t starts(const Lines& log) {
        return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("start ", 0) == 0; });
    }

    StandInPlayerFolder player_;
    TempDir songs_;
    // Path of the copy inside the player folder, filled in by SetUp; every run of open uses this
    // copy.
    std::string program_;
};

TEST_F(KelvranOpenTest, TwoAtOnceIntoARunningPlayerDeliverEveryFile) {
    // The first run is asserted because the player it leaves running is what every later round
    // hands its files to.
    ASSERT_EQ(open({song("first.mid")}).status, 0);
    std::vector<std::string> expected{songs_.file("first.mid")};
    // Twenty rounds of two overlapping runs plus the first file make 41 expected files.
    for (int round = 0; round < 20; ++round) {
        std::string a = song("a" + std::to_string(round) + ".mid");
        std::string b = song("b" + std::to_string(round) + ".mid");
        auto [one, other] = openTwoAtOnce(a, b);
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(other.status, 0) << other.err;
        expected.insert(expected.end(), {a, b});
    }
    // Asks for 2 + 2 * 41 = 84 log lines: two for each handed file and two more.
    Lines log = player_.log_lines(2 + 2 * expected.size());
    EXPECT_EQ(starts(log), 1u);
    std::vector<std::string> handed = handedFiles(log);
    // Which of two overlapping runs arrives first is not fixed, so both lists are sorted before
    // they are compared.
    std::sort(handed.begin(), handed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handed, expected);
}

TEST_F(KelvranOpenTest, TwoAtOnceWithNoPlayerStartOneThatTakesBoth) {
    std::string a = song("a.mid");
    std::string b = song("b.mid");
    auto [one, other] = openTwoAtOnce(a, b);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(other.status, 0) << other.err;
    // Six lines: two for each of the two songs and two more.
    Lines log = player_.log_lines(6);
    EXPECT_EQ(starts(log), 1u);
    // Exactly one 414 carrying the player folder across both runs.
    EXPECT_EQ(std::count(log.begin(), log.end(), "414 sent " + player_.path()), 1);
    std::vector<std::string> handed = handedFiles(log);
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::string>{a, b}));
    // One running process, so the run that lost the race did not start a second player.
    EXPECT_EQ(player_.running().size(), 1u);
}

TEST_F(KelvranOpenTest, StoppedPlayerIsReportedAndNoOtherIsStarted) {
    ASSERT_EQ(open({song("first.mid")}).status, 0);
    std::vector<pid_t> players = player_.running();
    ASSERT_EQ(players.size(), 1u);
    // While the player is stopped it cannot answer, which is what the second run must detect; the
    // SIGCONT below resumes it.
    stop_process(players[0]);
    ProgramRun run = open({song("second.mid")});
    // Resumed as soon as the run returns, before any check, so the player is not left stopped for
    // the rest of the test.
    kill(players[0], SIGCONT);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The demon (process " + std::to_string(players[0]) + ") does not answer"),
              std::string::npos)
        << run.err;
    // The same pid list as before the stop: the unanswered run started no replacement.
    EXPECT_EQ(player_.running(), players);
    EXPECT_EQ(starts(player_.log_lines()), 1u);
}

TEST_F(KelvranOpenTest, PlayerThatTakesNoFileIsGivenUpAfterTenSeconds) {
    setenv("KELVRAN_TEST_PLAYER_MODE", "deaf", 1);
    QElapsedTimer timer;
    timer.start();
    ProgramRun run = open({song("song.mid")});
    // The run has to wait out the whole answer timeout before it gives up.
    EXPECT_GE(timer.elapsed(), CommandAnswerTimeoutMs);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(songs_.file("song.mid") +
                           " was not handed to the demon: it did not answer within 10 seconds"),
              std::string::npos)
        << run.err;
    // The last of the three lines asked for is the song's 412, so the file was sent even though
    // the run reports failure.
    EXPECT_EQ(player_.log_lines(3).back(), "412 sent " + songs_.file("song.mid"));
}

TEST_F(KelvranOpenTest, PathsThePlayerCannotTakeAreRefusedBeforeAnythingStarts) {
    // The songs folder's path is short; folders below it make the lengths.
    auto below = [&](size_t folderLength) {
        std::string folder = songs_.path();
        // The + 1 leaves room for the slash plus at least one character; if the path ends one
        // short, the ASSERT below catches it.
        while (folder.size() + 1 < folderLength) {
            size_t part = std::min<size_t>(100, folderLength - folder.size() - 1);
            folder += "/" + std::string(part, 'd');
            std::filesystem::create_directory(folder);
        }
        return folder;
    };
    struct Case {
        size_t folderLength;
        std::string name;
        std::string why;
    } cases[] = {
        {244, "a.mid", " has 244 characters; the demon takes files only from folders of at most 243"},
        {200, std::string(56, 's') + ".mid", " would have 261 characters; the demon takes paths of at most 254"},
    };
    for (const Case& c : cases) {
        std::string folder = below(c.folderLength);
        ASSERT_EQ(folder.size(), c.folderLength);
        std::string file = folder + "/" + c.name;
        // write takes a path relative to the songs folder, so the folder and its slash are cut off
        // the front.
        songs_.write(file.substr(songs_.path().size() + 1), "MThd");
        // fine.mid comes first and is acceptable, so the refusal shows that a later bad path stops
        // the whole run.
        ProgramRun run = open({song("fine.mid"), file});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("kelvran-open: " + file + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
    // Nothing was started, and the path that just fits is taken.
    EXPECT_TRUE(player_.running().empty());
    // 200 + 1 + 49 + 4 = 254 characters, the longest the refusal message allows.
    std::string fits = below(200) + "/" + std::string(49, 's') + ".mid";
    ASSERT_EQ(fits.size(), 254u);
    songs_.write(fits.substr(songs_.path().size() + 1), "MThd");
    ProgramRun run = open({fits});
    EXPECT_EQ(run.status, 0) << run.err;
    // Four lines are asked for, and this path is the only file handed.
    EXPECT_EQ(handedFiles(player_.log_lines(4)), std::vector<std::string>{fits});
}

}  // namespace
