/*
 * Checks how the player's stored settings are read, range-checked, saved and turned into the audio
 * device's tuning. Values live in the QSettings store of organisation Vorlagh and application
 * KELVRANDEMON under the Settings group. load_player_settings fills the global player_settings
 * from that store, and apply_dart_tuning derives the buffer count, the water marks and the per-row
 * priority classes into player_engine().dartMode.tuning. describe() and derived() flatten those
 * two structures into one line each, so a test compares a single string. Because player_settings
 * and the store's file are shared, each test sets or clears what it reads, and the first test
 * needs an empty store.
 */
#include "player/player_engine.h"
#include "player/player_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/thread_priority.h"
#include "tests/player/support/player_test_support.h"
#include "tests/support/run_program.h"

namespace {

// Opens the same store the loader and saver use; a later test checks that its file name equals
// player_settings_path(). It is returned as a prvalue, so C++17 guaranteed elision builds it in
// place even though QSettings cannot be copied.
QSettings store() { return QSettings(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON")); }

// Writes one key under the Settings group and syncs at once, so the value is in the file before
// the next load_player_settings opens its own store.
void storeValue(const char* name, const QVariant& value) {
    QSettings settings(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    settings.setValue(QStringLiteral("Settings/") + QString::fromLatin1(name), value);
    settings.sync();
}

// Removes every key, so each case of the kept loop below sees only its own value and no notice
// left over from another key.
void clearStore() {
    QSettings settings(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    settings.clear();
    settings.sync();
}

// Ten numbers come first, with output printed as a character, then the four priority texts and the
// output file in brackets so that empty texts and trailing spaces stay visible; snprintf truncates
// rather than overflows if the fields ever need more than 1024 bytes.
std::string describe(const PlayerSettings& s) {
    char text[1024];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %c %d %d %d [%s] [%s] [%s] [%s] [%s]",
                  s.bitness, s.buffers, s.playmode, s.samplingRate, s.voices, s.controlRatio,
                  s.output, s.encoding, s.stereo, s.signedSamples, s.TCPri, s.HPPri, s.NPPri,
                  s.ITPri, s.outputFile);
    return text;
}

// Printed as "count: low mid high / row0 row1 row2 row3". The marks are a quarter, a half and
// three quarters of the count, so 40 buffers give 40: 10 20 30. The rows follow the TCPri, HPPri,
// NPPri, ITPri order.
std::string derived() {
    const DartTuning& t = player_engine().dartMode.tuning;
    return std::to_string(t.bufferCount) + ": " + std::to_string(t.lowWaterMark) + " " +
           std::to_string(t.midWaterMark) + " " + std::to_string(t.highWaterMark) + " / " +
           std::to_string(t.priorityRowClass[0]) + " " + std::to_string(t.priorityRowClass[1]) + " " +
           std::to_string(t.priorityRowClass[2]) + " " + std::to_string(t.priorityRowClass[3]);
}

TEST(PlayerSettingsTest, EmptyStoreGivesTheDefaultsAndTheirDeviceTuning) {
    // Non-default values are seeded first, so the check proves that loading from an empty store
    // overwrites them instead of leaving them.
    player_settings.buffers = 7;
    player_settings.output = 'w';
    load_player_settings();
    EXPECT_EQ(describe(player_settings),
              "1 40 1000 44100 40 255 d 0 1 1 [Time Critical] [Foreground Server] "
              "[Normal (Normal 0)] [Idle Time] [output.wav]");
    // The default texts map Time Critical to class 3, Foreground Server to 4, Normal to 2 and Idle
    // Time to 1.
    EXPECT_EQ(derived(), "40: 10 20 30 / 3 4 2 1");
}

// Traced: 41 buffers give 41/4=10, 41/2=20 and three quarters 30.75 cut to 30. -5 gives -1, -2 and
// -3 because integer division truncates toward zero rather than flooring. Only the buffers change,
// so the row classes stay at their defaults.
TEST(PlayerSettingsTest, WaterMarksTruncateTowardZero) {
    struct Case {
        int32_t buffers;
        const char* expected;
    };
    for (const Case& c : {Case{41, "41: 10 20 30 / 3 4 2 1"}, Case{0, "0: 0 0 0 / 3 4 2 1"},
                          Case{-5, "-5: -1 -2 -3 / 3 4 2 1"}}) {
        player_settings.buffers = c.buffers;
        apply_dart_tuning();
        EXPECT_EQ(derived(), c.expected) << c.buffers;
    }
}

TEST(PlayerSettingsTest, RowTextsChooseClassesAndUnknownTextsKeepTheRowsClass) {
    // The second argument is the row's current class. It comes back unchanged when the text is not
    // exactly one of the four list entries.
    EXPECT_EQ(priority_class_from_text("Time Critical", 2), PriorityTimeCritical);
    EXPECT_EQ(priority_class_from_text("Foreground Server", 2), PriorityForegroundServer);
    EXPECT_EQ(priority_class_from_text("Normal (Normal 0)", 1), PriorityRegular);
    EXPECT_EQ(priority_class_from_text("Idle Time", 3), PriorityIdleTime);
    EXPECT_EQ(priority_class_from_text("idle time", 3), 3);  // whole text, case-sensitive
    EXPECT_EQ(priority_class_from_text("Idle Time ", 4), 4);

    // All four rows may hold the same text; a text outside the list keeps what the row had.
    std::snprintf(player_settings.TCPri, PriorityTextSize, "Idle Time");
    std::snprintf(player_settings.HPPri, PriorityTextSize, "Idle Time");
    // This text is not in the list, so the Normal row keeps its default class 2, as the expected 1
    // 1 2 1 shows.
    std::snprintf(player_settings.NPPri, PriorityTextSize, "High (Normal 31)");
    std::snprintf(player_settings.ITPri, PriorityTextSize, "Idle Time");
    apply_dart_tuning();
    EXPECT_EQ(derived(), "40: 10 20 30 / 1 1 2 1");
}

// Each key gets a value that load_player_settings must reject for its kind or size, and each
// rejected one comes back as its default. The exceptions are output, whose int keeps only its low
// byte, and TCPri, which at 51 characters fits exactly.
TEST(PlayerSettingsTest, ValuesOfTheWrongKindOrSizeCountAsMissing) {
    storeValue("buffers", QStringLiteral("twelve"));
    storeValue("voices", QStringLiteral("4294967296"));  // beyond 32 bits
    storeValue("sampling rate", QStringList{QStringLiteral("1"), QStringLiteral("2")});
    storeValue("control ratio", QStringLiteral("-100"));  // a good number, out of range
    storeValue("output", 0x177);                        // keeps the low byte: 'w'
    storeValue("TCPri", QString(51, QLatin1Char('x')));  // fits the field
    storeValue("HPPri", QString(52, QLatin1Char('x')));  // one too many
    storeValue("NPPri", 12);                             // a number where a text belongs
    storeValue("output file", QString(255, QLatin1Char('o')));  // beyond the store's 254
    load_player_settings();
    EXPECT_EQ(player_settings.buffers, 40);
    EXPECT_EQ(player_settings.voices, 40);
    EXPECT_EQ(player_settings.samplingRate, 44100);
    EXPECT_EQ(player_settings.controlRatio, 255);
    EXPECT_EQ(player_settings.output, 'w');
    EXPECT_EQ(std::string(player_settings.TCPri), std::string(51, 'x'));
    // At 52 characters the text does not fit the priority field, so the row's default is kept
    // rather than a cut text.
    EXPECT_STREQ(player_settings.HPPri, "Foreground Server");
    EXPECT_STREQ(player_settings.NPPri, "Normal (Normal 0)");
    EXPECT_STREQ(player_settings.outputFile, "output.wav");

    // At 254 characters the name fits what the store keeps, and it is taken whole.
    storeValue("output file", QString(254, QLatin1Char('o')));
    load_player_settings();
    EXPECT_EQ(std::string(player_settings.outputFile), std::string(254, 'o'));
}

// Fifteen child keys cover every saved field. Output is saved as an int, so 'r' reads back as 114,
// and a voices count of -3 is saved as it is. A name containing a comma must still read back as
// one QString, not as a list.
TEST(PlayerSettingsTest, SavedValuesUseTheKeyPathAndKinds) {
    player_settings.output = 'r';
    player_settings.voices = -3;
    std::snprintf(player_settings.outputFile, OutputFileSize, "a, b.wav");
    save_player_settings();
    QSettings settings = store();
    settings.beginGroup(QStringLiteral("Settings"));
    EXPECT_EQ(settings.childKeys().size(), 15);
    EXPECT_EQ(settings.value(QStringLiteral("output")).typeId(), QMetaType::Int);
    EXPECT_EQ(settings.value(QStringLiteral("output")).toInt(), 114);
    EXPECT_EQ(settings.value(QStringLiteral("voices")).toInt(), -3);
    EXPECT_EQ(settings.value(QStringLiteral("output file")).typeId(), QMetaType::QString);
    EXPECT_TRUE(settings.fileName().endsWith(QStringLiteral("/Vorlagh/KELVRANDEMON.conf")))
        << settings.fileName().toStdString();
    EXPECT_EQ(settings.fileName().toStdString(), player_settings_path());
}

// A value the engine refuses would stop every song from then on: it gives the default, and a
// notice names it. Values inside the ranges stay as stored.
TEST(PlayerSettingsTest, ValuesOutOfRangeFallBackToTheirDefaultsWithANotice) {
    // stored is the int written to the store, and loaded is what load_player_settings must give
    // back.
    struct Case {
        const char* name;
        int stored;
        int loaded;
    } cases[] = {
        {"sampling rate", 0, 44100},  {"control ratio", 99999, 255}, {"voices", 49, 40},
        {"playmode", 999, 1000},      {"output", 'x', 'd'},
    };
    // All five keys go into one store, so a single notice lists them all. The notice uses the
    // loader's own order, not the order stored, and names output by its character code: 'x' as
    // 120, 'd' as 100.
    for (const Case& c : cases) storeValue(c.name, c.stored);
    load_player_settings();
    const PlayerSettings& s = player_settings;
    EXPECT_EQ((std::vector<int>{s.samplingRate, s.controlRatio, s.voices, s.playmode, s.output}),
              (std::vector<int>{44100, 255, 40, 1000, 'd'}));
    EXPECT_EQ(player_settings_notice(),
              "Stored settings out of range were replaced by their defaults: playmode 999 (now "
              "1000), sampling rate 0 (now 44100), voices 49 (now 40), control ratio 99999 (now "
              "255), output 120 (now 100).");

    // Values inside the ranges, down to limits such as rate 100 and ratio 1, must give an empty
    // notice. clearStore runs first so that keys from earlier cases stay out.
    struct Kept {
        const char* name;
        int stored;
    } kept[] = {{"sampling rate", 45000}, {"sampling rate", 22}, {"sampling rate", 100},
                {"control ratio", 1},     {"voices", 48},        {"playmode", 1002},
                {"output", 'w'},          {"output", 'f'}};
    for (const Kept& k : kept) {
        clearStore();
        storeValue(k.name, k.stored);
        load_player_settings();
        EXPECT_EQ(player_settings_notice(), "") << k.name << " " << k.stored;
    }
    storeValue("sampling rate", 46);  // 46 kHz
    load_player_settings();
    // Unlike 22, a stored 46 does not come back as stored; only the loaded rate is checked here,
    // not the notice.
    EXPECT_EQ(player_settings.samplingRate, 44100);
}

// The store reads its whole file when it opens: a FIFO there kept the window from appearing.
TEST(PlayerSettingsTest, SettingsFileThatIsNoRegularFileOrTooLargeGivesTheDefaultsAndIsLeftAlone) {
    Watchdog watchdog(20, "loading settings from a FIFO");
    std::string path = player_settings_path();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    // A FIFO with no writer blocks whoever opens it for reading, so a loader that opened it would
    // hang; the Watchdog turns that into a failure.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    player_settings.voices = 7;
    load_player_settings();
    EXPECT_EQ(player_settings.voices, 40);
    EXPECT_EQ(player_settings_notice(), "The settings file " + path +
                                            " is not a regular file: the default settings are "
                                            "used, and they are not saved there.");
    // Saving must leave the FIFO alone too: stat afterwards must still find a FIFO, not a regular
    // file put in its place.
    save_player_settings();
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    std::filesystem::remove(path);
    // 2 << 20 is two mebibytes of filler after a valid voices=12. The file is refused for its size
    // before the value is taken, so voices falls back to 40.
    std::ofstream(path) << "[Settings]\nvoices=12\n" << std::string(2 << 20, '#') << "\n";
    load_player_settings();
    EXPECT_EQ(player_settings.voices, 40);
    EXPECT_NE(player_settings_notice().find("has more than 1048576 bytes"), std::string::npos)
        << player_settings_notice();
    std::filesystem::remove(path);
}

// The test starts itself again as a second process, which only loads and prints.
TEST(PlayerSettingsTest, SettingsSavedByOneProcessAreLoadedByTheNext) {
    // In the child run, marked by the environment variable set below, the test only loads and
    // prints, so the parent can search the child's output.
    if (std::getenv("KELVRAN_SETTINGS_CHILD")) {
        load_player_settings();
        std::printf("loaded: %s\n", describe(player_settings).c_str());
        std::printf("derived: %s\n", derived().c_str());
        return;
    }
    PlayerSettings& s = player_settings;
    s = PlayerSettings{};
    s.bitness = 0;
    s.buffers = 8;
    s.playmode = PlayModePlaylist;
    s.samplingRate = 22050;
    s.voices = 12;
    s.controlRatio = 100;
    s.output = 'w';
    s.encoding = 1;
    s.stereo = 0;
    s.signedSamples = 0;
    std::snprintf(s.TCPri, PriorityTextSize, "Idle Time");
    std::snprintf(s.ITPri, PriorityTextSize, "High (Normal 31)");
    std::snprintf(s.outputFile, OutputFileSize, "/tmp/a song, \"quoted\" = 1.wav");
    save_player_settings();

    // Both variables are set only around the child's run and removed after it, so later tests in
    // this process do not see them.
    setenv("KELVRAN_TEST_KEEP_CONFIG_HOME", "1", 1);
    setenv("KELVRAN_SETTINGS_CHILD", "1", 1);
    char self[4096] = {};
    // readlink does not terminate the string. The array starts zeroed and one byte is held back,
    // so self stays terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ProgramRun child = run_program(
        {self, "--gtest_filter=PlayerSettingsTest.SettingsSavedByOneProcessAreLoadedByTheNext"},
        ".");
    unsetenv("KELVRAN_SETTINGS_CHILD");
    unsetenv("KELVRAN_TEST_KEEP_CONFIG_HOME");
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    // PlayModePlaylist reads back as 1002, and the quotes, comma and equals sign in the file name
    // survive the round trip through the file.
    EXPECT_NE(child.out.find("loaded: 0 8 1002 22050 12 100 w 1 0 0 [Idle Time] "
                             "[Foreground Server] [Normal (Normal 0)] [High (Normal 31)] "
                             "[/tmp/a song, \"quoted\" = 1.wav]\n"),
              std::string::npos)
        << child.out;
    // Eight buffers give 2 4 6. The TC row's Idle Time gives 1, and the IT row's unlisted text
    // keeps that row's default 1.
    EXPECT_NE(child.out.find("derived: 8: 2 4 6 / 1 4 2 1\n"), std::string::npos) << child.out;
}

}  // namespace
