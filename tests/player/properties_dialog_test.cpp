// Before any Qt header: the engine's patch banks have a member named like Qt's `slots` macro.
#include "engine/driver/engine_run.h"
#include "player/properties_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/config/synth_settings.h"
#include "player/argument_vector.h"
#include "player/command_actions.h"
#include "player/player_engine.h"
#include "player/string_message.h"
#include "tests/player/support/player_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Collects, in order, every message text the dialog shows through the hook; a test that compares
// it clears it first.
std::vector<std::string> shownTexts;

// Installed as the message hook. It records the text and returns MessageAnswerOk at once, so a
// refused OK opens no modal box that would wait for a user.
int32_t recordText(QWidget*, int32_t, const char* text, int32_t, bool) {
    shownTexts.push_back(text);
    return MessageAnswerOk;
}

// Each test starts from PlayerSettings{}, a fresh argument vector and the recording hook. owner_
// is declared before actions_, so it is built first and can parent the CommandActions whose
// checked menu items the play-mode tests read.
class PropertiesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        player_settings = PlayerSettings{};
        allocate_argument_vector();
        set_string_message_hook(recordText);
    }

    // qobject_cast gives null when the control with that id is not a button; the first test checks
    // this with ASSERT_NE before using the result.
    QAbstractButton* button(PropertiesDialog& d, int32_t id) {
        return qobject_cast<QAbstractButton*>(d.control(id));
    }
    QLineEdit* field(PropertiesDialog& d, int32_t id) { return qobject_cast<QLineEdit*>(d.control(id)); }
    QComboBox* box(PropertiesDialog& d, int32_t id) { return qobject_cast<QComboBox*>(d.control(id)); }
    // Ids of the checked buttons among `ids`.
    std::vector<int32_t> checkedAmong(PropertiesDialog& d, std::initializer_list<int32_t> ids) {
        std::vector<int32_t> result;
        for (int32_t id : ids)
            if (button(d, id)->isChecked()) result.push_back(id);
        return result;
    }
    // Id 1 is the OK button, as the first test confirms.
    void ok(PropertiesDialog& d) { button(d, 1)->click(); }

    QObject owner_;
    CommandActions actions_{&owner_};
};

// Every control is found through control(id), and each button's "id" property must equal the id it
// was looked up by.
TEST_F(PropertiesDialogTest, ControlsCarryTheirIdsAndTexts) {
    PropertiesDialog dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Properties"));
    struct Case {
        int32_t id;
        const char* text;
    };
    for (const Case& c : {Case{1, "OK"}, Case{2, "Cancel"}, Case{998, "Help"}, Case{103, "Default"},
                          Case{104, "Load on New"}, Case{105, "Play List"}, Case{124, "Sound card"},
                          Case{125, "RIFF Wave File"}, Case{126, "Raw samples file"}, Case{127, "8-bit"},
                          Case{128, "16-bit"}, Case{129, "Mono"}, Case{130, "Stereo"},
                          Case{131, "uLaw encoding"}, Case{132, "Linear encoding"},
                          Case{133, "Signed"}, Case{134, "Unsigned"}, Case{135, "Byte Swap"}}) {
        ASSERT_NE(button(dialog, c.id), nullptr) << c.id;
        EXPECT_EQ(button(dialog, c.id)->text().toStdString(), c.text);
        EXPECT_EQ(button(dialog, c.id)->property("id").toInt(), c.id);
    }
    for (const Case& c : {Case{106, "Buffers"}, Case{108, "Time Critical:"}, Case{109, "High Priority:"},
                          Case{110, "Normal Priority:"}, Case{111, "Idle Time:"},
                          Case{117, "Sampling Rate:"}, Case{118, "Voices:"}, Case{119, "ControlRatio:"},
                          Case{136, "Output File:"}})
        EXPECT_EQ(qobject_cast<QLabel*>(dialog.control(c.id))->text().toStdString(), c.text);
    for (const Case& c : {Case{101, "Dynamic Priority Control"}, Case{102, "Play Mode"},
                          Case{116, "Other Options:"}, Case{123, "Output Options:"}})
        EXPECT_EQ(qobject_cast<QGroupBox*>(dialog.control(c.id))->title().toStdString(), c.text);
    // Ids 112 to 115 are the four priority lists. Each one offers the same four texts, in the
    // order of the default rows.
    for (int32_t id : {112, 113, 114, 115}) {
        QComboBox* list = box(dialog, id);
        ASSERT_EQ(list->count(), 4);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Time Critical"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("Foreground Server"));
        EXPECT_EQ(list->itemText(2), QStringLiteral("Normal (Normal 0)"));
        EXPECT_EQ(list->itemText(3), QStringLiteral("Idle Time"));
    }
}

TEST_F(PropertiesDialogTest, DefaultsAreShown) {
    PropertiesDialog dialog(nullptr, nullptr);
    // SetUp reset player_settings to PlayerSettings{}, so each control shows that struct's initial
    // values. The fields are 107 buffers, 120 control ratio, 121 voices, 122 sampling rate and 137
    // output file.
    EXPECT_EQ(box(dialog, 115)->currentText(), QStringLiteral("Time Critical"));
    EXPECT_EQ(box(dialog, 114)->currentText(), QStringLiteral("Foreground Server"));
    EXPECT_EQ(box(dialog, 113)->currentText(), QStringLiteral("Normal (Normal 0)"));
    EXPECT_EQ(box(dialog, 112)->currentText(), QStringLiteral("Idle Time"));
    EXPECT_EQ(field(dialog, 107)->text(), QStringLiteral("40"));
    EXPECT_EQ(field(dialog, 120)->text(), QStringLiteral("255"));
    EXPECT_EQ(field(dialog, 121)->text(), QStringLiteral("256"));
    EXPECT_EQ(field(dialog, 122)->text(), QStringLiteral("44100"));
    EXPECT_EQ(field(dialog, 137)->text(), QStringLiteral("output.wav"));
    // The sound card, which plays 16-bit linear signed stereo samples whatever the stored
    // encoding and sign say; the Default mode.
    EXPECT_EQ(checkedAmong(dialog, {103, 104, 105, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133,
                                    134, 135}),
              (std::vector<int32_t>{103, 124, 128, 130, 132, 133}));
}

// The state shown for each stored value: the sound card and a WAVE file write linear samples,
// signed at 16 bits and unsigned at 8, whatever is stored, and those groups cannot be changed
// for them; raw samples come in every encoding, mu-law ones as bytes without a sign.
TEST_F(PropertiesDialogTest, EachGroupShowsWhatItsStoredValueWritesForTheOutput) {
    // The dialog shows the format the chosen output will actually write, not the stored flags as
    // they are. That is why the same stored encoding can check different buttons in different
    // cases.
    struct Case {
        uint8_t output;
        int32_t bitness, encoding, stereo, signedSamples;
        std::vector<int32_t> checked;   // among 124..134
        std::vector<int32_t> disabled;  // among 127..134
    };
    const std::vector<Case> cases = {
        {'d', 1, 0, 1, 1, {124, 128, 130, 132, 133}, {131, 132, 133, 134}},
        {'w', 0, 0, 0, 0, {125, 127, 129, 132, 134}, {131, 132, 133, 134}},
        {'r', 1, 1, 1, 0, {126, 128, 130, 132, 133}, {}},
        {'r', 1, 1, 0, 1, {126, 128, 129, 132, 134}, {}},
        {'r', 1, 0, 1, 1, {126, 127, 130, 131}, {127, 128, 133, 134}},  // mu-law: bytes
        {'x', 0, 1, 1, 1, {127, 130, 132, 134}, {131, 132, 133, 134}},  // no button: linear
    };
    for (const Case& c : cases) {
        player_settings.output = c.output;
        player_settings.bitness = c.bitness;
        player_settings.encoding = c.encoding;
        player_settings.stereo = c.stereo;
        player_settings.signedSamples = c.signedSamples;
        PropertiesDialog dialog(nullptr, nullptr);
        // The label folds output, bitness, encoding and sign into each failure message, so a
        // mismatch names its case.
        std::string label = std::string(1, char(c.output)) + std::to_string(c.bitness) +
                            std::to_string(c.encoding) + std::to_string(c.signedSamples);
        EXPECT_EQ(checkedAmong(dialog, {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134}), c.checked)
            << label;
        std::vector<int32_t> disabled;
        for (int32_t id = 127; id <= 134; ++id)
            if (!button(dialog, id)->isEnabled()) disabled.push_back(id);
        EXPECT_EQ(disabled, c.disabled) << label;
        // OK keeps what the shown groups do not change.
        ok(dialog);
        // Stored encoding and sign come back unchanged even where other buttons were shown. For
        // example, 'd' with encoding 0 is shown as Linear, yet it still stores 0.
        EXPECT_EQ(player_settings.encoding, c.encoding) << label;
        EXPECT_EQ(player_settings.signedSamples, c.signedSamples) << label;
    }
}

// What a rendered file looks like: a WAVE header or none, its channels, bytes a value, and
// the bytes of its first (silent) value.
struct WrittenFile {
    bool wave;
    int channels;
    int bytesPerValue;
    // The first bytes of the data, which must hold a zero value in the chosen format.
    std::string silence;
};

// The file written after each choice: the song is rendered with the settings OK gave.
TEST_F(PropertiesDialogTest, EachChoiceWritesTheFileItsLabelNames) {
    TempDir folder;
    // The process stays in this folder after the test, since nothing changes back.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    // No instruments: the song renders as silence.
    player_engine().run.configurationPlaces = {
        {folder.write("kelvran.cfg", ""), "the test's", true}};
    // A 0.1-second song. With the engine's tail the output lasts between two and three seconds,
    // which the size checks below require.
    std::string song = folder.write("song.mid", song_bytes(0.1));
    struct Case {
        const char* name;
        std::vector<int32_t> clicks;  // after the raw output, 16-bit signed linear stereo
        WrittenFile file;
    };
    // Unsigned silence sits at the midpoint of the range, so its first byte is 0x80 at 8 bits, and
    // its high byte is 0x80 at 16 bits, where the low byte comes first.
    const std::vector<Case> cases = {
        {"RIFF Wave File", {125}, {true, 2, 2, std::string("\0\0", 2)}},
        {"Raw samples file", {126}, {false, 2, 2, std::string("\0\0", 2)}},
        {"8-bit Unsigned", {127, 134}, {false, 2, 1, "\x80"}},
        {"16-bit", {127, 128}, {false, 2, 2, std::string("\0\0", 2)}},
        {"Mono", {129}, {false, 1, 2, std::string("\0\0", 2)}},
        {"Stereo", {129, 130}, {false, 2, 2, std::string("\0\0", 2)}},
        {"uLaw encoding", {131}, {false, 2, 1, "\xff"}},
        {"Linear encoding", {131, 132}, {false, 2, 2, std::string("\0\0", 2)}},
        {"Unsigned", {134}, {false, 2, 2, std::string("\0\x80", 2)}},
        {"Signed", {134, 133}, {false, 2, 2, std::string("\0\0", 2)}},
        {"8-bit Signed", {127, 133}, {false, 2, 1, std::string("\0", 1)}},
        // A WAVE file takes no mu-law and no sign: those buttons cannot be chosen for it.
        {"WAVE, uLaw and Unsigned clicked", {125, 131, 134}, {true, 2, 2, std::string("\0\0", 2)}},
        {"WAVE 8-bit mono", {125, 127, 129}, {true, 1, 1, "\x80"}},
    };
    for (const Case& c : cases) {
        // The settings are reset for each case because OK writes into player_settings. Without the
        // reset, the next dialog would start from the previous case's choice. The low rate of 8000
        // keeps the files small.
        player_settings = PlayerSettings{};
        player_settings.output = 'r';
        player_settings.encoding = 1;
        player_settings.signedSamples = 0;
        player_settings.samplingRate = 8000;
        std::string output = folder.file("out");
        std::snprintf(player_settings.outputFile, OutputFileSize, "%s", output.c_str());
        PropertiesDialog dialog(nullptr, nullptr);
        for (int32_t id : c.clicks) button(dialog, id)->click();
        ok(dialog);
        // The settings become the engine's command line. The run receives lastArgumentIndex + 1
        // arguments, so the index names the last one filled.
        ASSERT_TRUE(build_argument_vector(player_settings, song.c_str()));
        ASSERT_EQ(run_player_engine(lastArgumentIndex + 1, argumentVector), 0) << c.name;
        std::string bytes = read_file(output);
        ASSERT_GT(bytes.size(), 64u) << c.name;
        EXPECT_EQ(bytes.compare(0, 4, "RIFF") == 0, c.file.wave) << c.name;
        // A canonical WAVE header is 44 bytes long. Its byte 22 holds the channel count and byte
        // 34 the bits per sample, each the low byte of a little-endian field.
        size_t data = c.file.wave ? 44 : 0;
        if (c.file.wave) {
            EXPECT_EQ(int(uint8_t(bytes[22])), c.file.channels) << c.name;
            EXPECT_EQ(int(uint8_t(bytes[34])), 8 * c.file.bytesPerValue) << c.name;
        }
        // Two seconds and more of the song and its tail, at 8000 frames a second.
        size_t frameBytes = size_t(c.file.channels * c.file.bytesPerValue);
        // Traced for 8-bit stereo: a frame is 2 bytes, so the data must be a whole number of
        // frames between 32000 and 48000 bytes.
        EXPECT_EQ((bytes.size() - data) % frameBytes, 0u) << c.name;
        EXPECT_GE(bytes.size() - data, 2 * 8000 * frameBytes) << c.name;
        EXPECT_LT(bytes.size() - data, 3 * 8000 * frameBytes) << c.name;
        EXPECT_EQ(bytes.substr(data, c.file.silence.size()), c.file.silence) << c.name;
        // The file is removed so the next case cannot pass by reading this case's output.
        std::remove(output.c_str());
    }
}

TEST_F(PropertiesDialogTest, EntryFieldsConvertLikeTheEngine) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading blanks and one sign are skipped, and digits stop at the first other character. A
    // space after the sign gives 0, an empty text gives 0, and overflow clamps to the int32
    // limits.
    for (const Case& c : {Case{"abc", 0}, Case{"  12x", 12}, Case{"-7", -7}, Case{"+31", 31},
                          Case{"\t 5", 5}, Case{"", 0}, Case{"- 3", 0}, Case{"99999999999", 2147483647},
                          Case{"-99999999999", -2147483647 - 1}})
        EXPECT_EQ(entry_field_number(QString::fromUtf8(c.text)), c.value) << c.text;

    PropertiesDialog dialog(nullptr, nullptr);
    field(dialog, 107)->setText(QStringLiteral("8"));
    // On OK the leading spaces and the trailing x are dropped, as in the conversion cases above,
    // giving 100 and 12.
    field(dialog, 120)->setText(QStringLiteral("  100"));
    field(dialog, 121)->setText(QStringLiteral("12x"));
    field(dialog, 122)->setText(QStringLiteral("22050"));
    field(dialog, 137)->setText(QStringLiteral("/tmp/out.raw"));
    ok(dialog);
    EXPECT_EQ(player_settings.buffers, 8);
    EXPECT_EQ(player_settings.controlRatio, 100);
    EXPECT_EQ(player_settings.voices, 12);
    EXPECT_EQ(player_settings.samplingRate, 22050);
    EXPECT_STREQ(player_settings.outputFile, "/tmp/out.raw");
}

TEST_F(PropertiesDialogTest, NumbersOutOfRangeAreRefusedWithTheRange) {
    struct Case {
        int32_t id;
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {121, "abc", "The number of voices must be between 1 and 512."},
        {121, "513", "The number of voices must be between 1 and 512."},
        {122, "-22050", "The sampling rate must be between 100 and 192000."},
        {122, "192001", "The sampling rate must be between 100 and 192000."},
        {120, "0", "The control ratio must be between 1 and 255."},
        {107, "51", "The number of buffers must be between 1 and 50."},
    };
    for (const Case& c : cases) {
        shownTexts.clear();
        PropertiesDialog dialog(nullptr, nullptr);
        // The dialog is shown and made active because hasFocus below holds only for a widget in
        // the active window.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field(dialog, c.id)->setText(QString::fromUtf8(c.text));
        // The raw output is clicked too. The check on output below then proves that a refused OK
        // takes none of the fields, not even the valid ones.
        button(dialog, 126)->click();
        ok(dialog);
        EXPECT_EQ(shownTexts, std::vector<std::string>{c.message}) << c.text;
        EXPECT_TRUE(dialog.isVisible()) << c.text;
        EXPECT_TRUE(field(dialog, c.id)->hasFocus()) << c.text;
        // Nothing is taken, not even the fields that were right.
        EXPECT_EQ(player_settings.output, 'd') << c.text;
        EXPECT_EQ(player_settings.voices, DefaultVoices) << c.text;
        EXPECT_EQ(player_settings.samplingRate, 44100) << c.text;
    }
    // The ends of the ranges are taken.
    PropertiesDialog dialog(nullptr, nullptr);
    // Each range's limits are accepted: 512 voices, 100 Hz, ratio 1 and 50 buffers. OK then closes
    // with DialogResultOk.
    field(dialog, 121)->setText(QStringLiteral("512"));
    field(dialog, 122)->setText(QStringLiteral("100"));
    field(dialog, 120)->setText(QStringLiteral("1"));
    field(dialog, 107)->setText(QStringLiteral("50"));
    ok(dialog);
    EXPECT_EQ(dialog.result(), DialogResultOk);
    EXPECT_EQ(player_settings.voices, 512);
    EXPECT_EQ(player_settings.samplingRate, 100);
}

TEST_F(PropertiesDialogTest, OkRetunesTheDeviceAtOnce) {
    std::snprintf(player_settings.TCPri, PriorityTextSize, "High (Normal 31)");
    // The tuning is applied first, so it already reflects the unlisted TCPri text before the
    // dialog opens.
    apply_dart_tuning();
    PropertiesDialog dialog(nullptr, nullptr);
    // A stored text outside the list is shown as it is and kept.
    EXPECT_EQ(box(dialog, 115)->currentText(), QStringLiteral("High (Normal 31)"));
    box(dialog, 112)->setCurrentIndex(0);  // "Time Critical" in the Idle Time row
    box(dialog, 113)->setCurrentIndex(3);  // "Idle Time" in the Normal row
    field(dialog, 107)->setText(QStringLiteral("41"));
    // OK stores the texts and retunes at once. 41 buffers give 10 20 30. Row 0 keeps class 3
    // because its unlisted text keeps what the row had. Row 2 with Idle Time becomes 1, and row 3
    // with Time Critical becomes 3.
    ok(dialog);
    EXPECT_STREQ(player_settings.TCPri, "High (Normal 31)");
    EXPECT_STREQ(player_settings.ITPri, "Time Critical");
    EXPECT_STREQ(player_settings.NPPri, "Idle Time");
    const DartTuning& tuning = player_engine().dartMode.tuning;
    EXPECT_EQ(tuning.bufferCount, 41);
    EXPECT_EQ(tuning.lowWaterMark, 10);
    EXPECT_EQ(tuning.midWaterMark, 20);
    EXPECT_EQ(tuning.highWaterMark, 30);
    EXPECT_EQ(tuning.priorityRowClass[0], 3);
    EXPECT_EQ(tuning.priorityRowClass[2], 1);
    EXPECT_EQ(tuning.priorityRowClass[3], 3);
}

TEST_F(PropertiesDialogTest, PlayModeOnOkChecksOnlyItsMenuItem) {
    // Item 501 stands for the Default mode here. After Load on New and OK, only 502 may be
    // checked.
    actions_.set_checked(501, true);
    PropertiesDialog dialog(&actions_, nullptr);
    button(dialog, 104)->click();
    ok(dialog);
    EXPECT_EQ(player_settings.playmode, PlayModeLoadOnNew);
    EXPECT_FALSE(actions_.is_checked(501));
    EXPECT_TRUE(actions_.is_checked(502));
    EXPECT_FALSE(actions_.is_checked(503));

    // A stored mode with no button stays as it is; no item is checked for it.
    player_settings.playmode = 1234;
    PropertiesDialog other(&actions_, nullptr);
    EXPECT_TRUE(checkedAmong(other, {103, 104, 105}).empty());
    ok(other);
    EXPECT_EQ(player_settings.playmode, 1234);
    // Item 502, checked by the first OK, is cleared by this one even though the mode itself is
    // kept.
    EXPECT_FALSE(actions_.is_checked(502));
}

TEST_F(PropertiesDialogTest, CancelChangesNothing) {
    // Mode, output, a field and a list are all changed before Cancel, and none of it may reach
    // player_settings or the menu items.
    actions_.set_checked(501, true);
    PropertiesDialog dialog(&actions_, nullptr);
    button(dialog, 105)->click();
    button(dialog, 126)->click();
    field(dialog, 107)->setText(QStringLiteral("3"));
    box(dialog, 115)->setCurrentIndex(3);
    button(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), DialogResultCancel);
    EXPECT_EQ(player_settings.playmode, PlayModeDefault);
    EXPECT_EQ(player_settings.output, 'd');
    EXPECT_EQ(player_settings.buffers, 40);
    EXPECT_STREQ(player_settings.TCPri, "Time Critical");
    EXPECT_TRUE(actions_.is_checked(501));
    EXPECT_FALSE(actions_.is_checked(503));
}

TEST_F(PropertiesDialogTest, OutputFileLongerThanTheStoreKeepsIsRefused) {
    PropertiesDialog dialog(nullptr, nullptr);
    dialog.show();
    // Typing stops at 254 characters...
    field(dialog, 137)->setText(QString(300, QLatin1Char('a')));
    EXPECT_EQ(field(dialog, 137)->text().size(), 254);
    // ...but 254 characters may still need more bytes than the store keeps.
    field(dialog, 137)->setText(QString(200, QChar(0x00E9)));
    // The buffer count of 9 is valid, yet it must not be taken either when the name is refused.
    field(dialog, 107)->setText(QStringLiteral("9"));
    ok(dialog);
    EXPECT_EQ(shownTexts, std::vector<std::string>{"The output file name is too long."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_STREQ(player_settings.outputFile, "output.wav");
    EXPECT_EQ(player_settings.buffers, 40);

    field(dialog, 137)->setText(QString(127, QChar(0x00E9)));  // 254 bytes
    ok(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(std::string(player_settings.outputFile).size(), 254u);
}

TEST_F(PropertiesDialogTest, RunReturnsOneAfterOkAndTwoAfterCancel) {
    for (int32_t pressed : {1, 2}) {
        // The zero-delay timer fires inside the modal loop of run_properties_dialog. It finds the
        // dialog as the active modal widget and clicks OK (1) or Cancel (2), so the call must
        // return the id that was pressed.
        QTimer::singleShot(0, [pressed] {
            auto* dialog = dynamic_cast<PropertiesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            qobject_cast<QAbstractButton*>(dialog->control(pressed))->click();
        });
        EXPECT_EQ(run_properties_dialog(nullptr, nullptr), pressed);
    }
}

TEST_F(PropertiesDialogTest, PriorityListsSelectTheEntryOfTheTextTheyShow) {
    // Texts outside the four entries appear in the editable field with index -1; exact matches
    // select their entry.
    std::snprintf(player_settings.TCPri, PriorityTextSize, "High (Normal 31)");
    std::snprintf(player_settings.HPPri, PriorityTextSize, "idle time");  // case counts
    std::snprintf(player_settings.NPPri, PriorityTextSize, "Time Critical");
    PropertiesDialog dialog(nullptr, nullptr);
    dialog.show();
    struct Case {
        int32_t id;
        const char* shown;
        int index;
    };
    for (const Case& c : {Case{115, "High (Normal 31)", -1}, Case{114, "idle time", -1},
                          Case{113, "Time Critical", 0}, Case{112, "Idle Time", 3}}) {
        EXPECT_EQ(box(dialog, c.id)->currentText().toStdString(), c.shown) << c.id;
        EXPECT_EQ(box(dialog, c.id)->currentIndex(), c.index) << c.id;
    }

    // The arrow keys move from the entry shown: down from the last one stays there.
    struct Key {
        int32_t id;
        Qt::Key key;
        const char* shown;
    };
    // From index -1 in row 115, Down goes to the first entry. From Idle Time, the last entry, Down
    // stays put, and Up gives Normal. In row 113, Down from Time Critical gives Foreground Server.
    for (const Key& k : {Key{112, Qt::Key_Down, "Idle Time"}, Key{113, Qt::Key_Down, "Foreground Server"},
                         Key{112, Qt::Key_Up, "Normal (Normal 0)"}, Key{115, Qt::Key_Down, "Time Critical"}}) {
        QTest::keyClick(box(dialog, k.id), k.key);
        EXPECT_EQ(box(dialog, k.id)->currentText().toStdString(), k.shown) << k.id;
    }

    // A click on the text opens the list, which stays open when the button comes up: the
    // open list takes the pointer's events, and the release lands beside it, on the text.
    QComboBox* list = box(dialog, 112);
    // lineEdit is not null because the lists are editable, which is also how they can show a text
    // outside their entries.
    QPoint onText = list->lineEdit()->rect().center();
    QTest::mousePress(list->lineEdit(), Qt::LeftButton, {}, onText);
    ASSERT_TRUE(list->view()->isVisible());
    QWidget* openList = list->view()->window();
    // The release goes to the popup window, at the same screen point as the press.
    QTest::mouseRelease(openList, Qt::LeftButton, {},
                        openList->mapFromGlobal(list->lineEdit()->mapToGlobal(onText)));
    EXPECT_TRUE(list->view()->isVisible());
    list->hidePopup();
}

TEST_F(PropertiesDialogTest, GroupBoxesFrameTheirControlsWithRoomForTheirTexts) {
    PropertiesDialog dialog(nullptr, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Maps each control into dialog coordinates, so rectangles of controls under different parents
    // can be compared.
    auto rect = [&](int32_t id) {
        QWidget* control = dialog.control(id);
        return QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    };
    struct Group {
        int32_t id;
        std::vector<int32_t> controls;
    };
    const std::vector<Group> groups = {
        {101, {108, 109, 110, 111, 112, 113, 114, 115}},
        {102, {103, 104, 105, 106, 107}},
        {116, {117, 118, 119, 120, 121, 122}},
        {123, {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137}},
    };
    // OK, Cancel and Help start the list, and each group adds its controls; no two controls in the
    // list may overlap.
    std::vector<int32_t> all = {1, 2, 998};
    for (const Group& group : groups) {
        auto* frame = qobject_cast<QGroupBox*>(dialog.control(group.id));
        ASSERT_NE(frame, nullptr);
        // Below the title (the frame's top line runs through it) and inside the frame.
        QRect inside = rect(group.id).adjusted(1, frame->fontMetrics().height(), -1, -1);
        for (int32_t id : group.controls) {
            EXPECT_TRUE(inside.contains(rect(id))) << id << " in " << group.id;
            all.push_back(id);
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        QWidget* control = dialog.control(all[i]);
        // Room for the whole text: labels and buttons at their natural size, fields and lists
        // at their natural height.
        if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QComboBox*>(control)) {
            EXPECT_GE(control->width(), control->sizeHint().width()) << all[i];
        }
        EXPECT_GE(control->height(), control->sizeHint().height()) << all[i];
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(rect(all[i]).intersects(rect(all[j]))) << all[i] << " and " << all[j];
    }
    // The number fields show a rate of six digits whole, inside their frames and margins.
    for (int32_t id : {107, 120, 121, 122}) {
        QLineEdit* number = field(dialog, id);
        int frame = number->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, number);
        // The width must fit the advance of 192000, the highest accepted rate, plus the frame on
        // both sides and 4 pixels more.
        EXPECT_GE(number->width(),
                  number->fontMetrics().horizontalAdvance(QStringLiteral("192000")) + 2 * frame + 4)
            << id;
    }
}

}  // namespace
