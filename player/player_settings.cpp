/*
 * Loads and saves the player's settings record through QSettings and turns its priority texts into
 * the device tuning. Load first checks the file on disk, then reads each value in a fixed table
 * order, falling back value by value to a default-constructed record. It then replaces values out
 * of range, gathers one notice for the user, and applies the tuning last. Save walks the same
 * tables, so each key is written in the form load reads back.
 */
#include "player/player_settings.h"

#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/config/synth_settings.h"
#include "player/player_engine.h"
#include "platform/thread_priority.h"

PlayerSettings player_settings;

// Index i here pairs with index i of priorityTextClasses; priority_class_from_text relies on the
// two staying in step.
const char* const priorityTexts[4] = {"Time Critical", "Foreground Server", "Normal (Normal 0)",
                                      "Idle Time"};

namespace {

constexpr int32_t priorityTextClasses[4] = {PriorityTimeCritical, PriorityForegroundServer,
                                            PriorityRegular, PriorityIdleTime};

// Store names and the record's fields, in the order they are read and written.
struct NumberValue {
    const char* name;
    int32_t PlayerSettings::*field;
};
// Each entry pairs a store key with a member pointer, so load and save walk one list. "output" is
// left out because it is a uint8_t, which an int32_t member pointer cannot name.
constexpr NumberValue numberValues[] = {
    {"bitness", &PlayerSettings::bitness},
    {"buffers", &PlayerSettings::buffers},
    {"playmode", &PlayerSettings::playmode},
    {"sampling rate", &PlayerSettings::samplingRate},
    {"voices", &PlayerSettings::voices},
    {"control ratio", &PlayerSettings::controlRatio},
};
// "output" comes after "control ratio" and is one byte in memory.
constexpr NumberValue numberValuesAfterOutput[] = {
    {"encoding", &PlayerSettings::encoding},
    {"stereo", &PlayerSettings::stereo},
    {"signed", &PlayerSettings::signedSamples},
};

struct TextValue {
    const char* name;
    char* (*field)(PlayerSettings&);
    int32_t size;
};
// The text fields are arrays, so each entry holds a function that returns the field's first byte
// in a given record. This lets readText reach the same field in both the loaded record and the
// defaults.
const TextValue textValues[] = {
    {"TCPri", [](PlayerSettings& s) { return s.TCPri; }, PriorityTextSize},
    {"HPPri", [](PlayerSettings& s) { return s.HPPri; }, PriorityTextSize},
    {"NPPri", [](PlayerSettings& s) { return s.NPPri; }, PriorityTextSize},
    {"ITPri", [](PlayerSettings& s) { return s.ITPri; }, PriorityTextSize},
    {"output file", [](PlayerSettings& s) { return s.outputFile; }, OutputFileSize},
};

// A settings file this large is no file of this program's.
constexpr off_t LargestSettingsFile = 1 << 20;

// What the last load found wrong, for the user; empty when nothing.
std::string loadNotice;

QString storeOrganisation() { return QStringLiteral("Vorlagh"); }
QString storeApplication() { return QStringLiteral("KELVRANDEMON"); }

void openGroup(QSettings& store) { store.beginGroup(QStringLiteral("Settings")); }

// One clause for each value out of range, after which the value is the default.
struct RangeCheck {
    const char* name;
    int32_t PlayerSettings::*field;
    bool (*accepted)(int32_t value);
};
// output is checked on its own in replaceValuesOutOfRange because it is a uint8_t field.
const RangeCheck rangeChecks[] = {
    {"playmode", &PlayerSettings::playmode, play_mode_known},
    {"sampling rate", &PlayerSettings::samplingRate, sampling_rate_in_range},
    {"voices", &PlayerSettings::voices, voices_in_range},
    {"control ratio", &PlayerSettings::controlRatio, control_ratio_in_range},
};

std::string replaceValuesOutOfRange(PlayerSettings& s) {
    PlayerSettings defaults;
    std::string replaced;
    // For example, a stored voices of 0 with its default of 256 adds "voices 0 (now 256)"; every
    // later clause is preceded by ", ".
    auto note = [&](const char* name, const std::string& value, const std::string& now) {
        replaced += std::string(replaced.empty() ? "" : ", ") + name + " " + value + " (now " + now + ")";
    };
    for (const RangeCheck& check : rangeChecks) {
        if (check.accepted(s.*check.field)) continue;
        note(check.name, std::to_string(s.*check.field), std::to_string(defaults.*check.field));
        s.*check.field = defaults.*check.field;
    }
    if (!output_letter_known(s.output)) {
        note("output", std::to_string(s.output), std::to_string(defaults.output));
        s.output = defaults.output;
    }
    // An empty result means nothing was replaced, so the caller can test it with empty().
    if (replaced.empty()) return "";
    return "Stored settings out of range were replaced by their defaults: " + replaced + ".";
}

// A number written in this process comes back as a number; one read from the file comes back
// as text. Anything else, and anything beyond 32 bits, counts as missing.
bool readNumber(QSettings& store, const char* name, int32_t* value) {
    QVariant stored = store.value(QString::fromLatin1(name));
    bool ok = false;
    qlonglong number = 0;
    // A text that does not parse in base 10 leaves ok false, and the value then counts as missing.
    switch (stored.typeId()) {
        case QMetaType::QString: number = stored.toString().toLongLong(&ok, 10); break;
        case QMetaType::QByteArray: number = stored.toByteArray().toLongLong(&ok, 10); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort: number = stored.toLongLong(&ok); break;
        case QMetaType::ULongLong: {
            // The bound is checked before the cast, because a value above the largest qlonglong
            // would wrap negative and could slip past the signed range check below.
            qulonglong u = stored.toULongLong(&ok);
            ok = ok && u <= qulonglong(std::numeric_limits<int32_t>::max());
            number = qlonglong(u);
            break;
        }
        default: return false;
    }
    // This also catches text such as "3000000000", which parses as a long long but does not fit 32
    // bits.
    if (!ok || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// A text counts only when it is stored as text, fits the store's read limit and the field.
void readText(QSettings& store, const TextValue& value, PlayerSettings& settings,
              PlayerSettings& defaults) {
    char* field = value.field(settings);
    const char* fallback = value.field(defaults);
    QVariant stored = store.value(QString::fromLatin1(value.name));
    if (stored.typeId() == QMetaType::QString) {
        QByteArray bytes = stored.toString().toUtf8();
        // An embedded NUL is refused because copy_text_field measures with strlen and would cut
        // the text short without saying so. For example, a 60-byte priority text passes the
        // 254-byte limit but fails the 52-byte field, so the default is copied instead.
        if (bytes.size() <= StoredTextLimit && !bytes.contains('\0') &&
            copy_text_field(field, value.size, bytes.constData()))
            return;
    }
    // The default always fits, since each default literal is shorter than its field.
    copy_text_field(field, value.size, fallback);
}

}  // namespace

std::string player_settings_file_problem() {
    std::string path = player_settings_path();
    struct stat status;
    // A file that does not exist yet is no problem; stat follows symbolic links, so a link to a
    // regular file passes.
    if (stat(path.c_str(), &status) != 0) return "";
    if (!S_ISREG(status.st_mode)) return "The settings file " + path + " is not a regular file";
    if (status.st_size > LargestSettingsFile)
        return "The settings file " + path + " has more than " + std::to_string(LargestSettingsFile) +
               " bytes";
    return "";
}

bool copy_text_field(char* field, int32_t size, const char* text) {
    size_t length = std::strlen(text);
    // The field is written only on success, and memcpy copies the terminator with the text.
    if (length >= static_cast<size_t>(size)) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

std::string player_settings_path() {
    // player_settings_file_problem looks at this path, so its check guards the store only while
    // this path and the file QSettings opens are the same.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
               .filePath(storeOrganisation() + "/" + storeApplication() + ".conf")
               .toStdString();
}

bool play_mode_known(int32_t mode) { return mode >= PlayModeDefault && mode <= PlayModePlaylist; }

bool sampling_rate_in_range(int32_t rate) {
    // Below 100 the engine reads kilohertz.
    int64_t hertz = rate < 100 ? int64_t(rate) * 1000 : rate;
    return hertz >= LowestRate && hertz <= HighestRate;
}

bool voices_in_range(int32_t voices) { return voices >= 1 && voices <= MaxVoices; }

bool control_ratio_in_range(int32_t ratio) { return ratio >= 1 && ratio <= 255; }

bool output_letter_known(uint8_t letter) { return player_output_letter_known(letter); }

const std::string& player_settings_notice() { return loadNotice; }

void load_player_settings() {
    PlayerSettings defaults;
    PlayerSettings& s = player_settings;
    loadNotice.clear();
    std::string problem = player_settings_file_problem();
    if (!problem.empty()) {
        // The tuning is still applied so the device gets default buffers and rows.
        // save_player_settings makes the same check, which is why the notice says nothing is
        // saved.
        s = defaults;
        apply_dart_tuning();
        loadNotice = problem + ": the default settings are used, and they are not saved there.";
        std::fprintf(stderr, "kelvran: %s\n", loadNotice.c_str());
        return;
    }
    QSettings store(storeOrganisation(), storeApplication());
    // Reading goes on after this error, and each value that cannot be read falls back to its
    // default.
    if (store.status() != QSettings::NoError)
        loadNotice = "The settings file " + player_settings_path() +
                     " could not be read: the default settings are used.";
    openGroup(store);
    for (const NumberValue& value : numberValues)
        if (!readNumber(store, value.name, &(s.*value.field))) s.*value.field = defaults.*value.field;
    int32_t output = 0;
    // Only the low byte is kept; for example, a stored 356 becomes 100. Whether that byte names a
    // known output mode is checked afterwards in replaceValuesOutOfRange.
    s.output = readNumber(store, "output", &output) ? static_cast<uint8_t>(output & 0xFF)
                                                   : defaults.output;
    for (const NumberValue& value : numberValuesAfterOutput)
        if (!readNumber(store, value.name, &(s.*value.field))) s.*value.field = defaults.*value.field;
    for (const TextValue& value : textValues) readText(store, value, s, defaults);
    // Range checks run after every value is read, so one notice lists all replacements, joined to
    // any read notice by a space.
    std::string replaced = replaceValuesOutOfRange(s);
    if (!replaced.empty()) loadNotice += (loadNotice.empty() ? "" : " ") + replaced;
    if (!loadNotice.empty()) std::fprintf(stderr, "kelvran: %s\n", loadNotice.c_str());
    // The tuning is applied last, so it sees buffers and priority texts already corrected.
    apply_dart_tuning();
}

void save_player_settings() {
    // A missing file passes this check, and QSettings creates it when writing.
    std::string problem = player_settings_file_problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "kelvran: %s: the settings were not saved\n", problem.c_str());
        return;
    }
    QSettings store(storeOrganisation(), storeApplication());
    openGroup(store);
    PlayerSettings& s = player_settings;
    for (const NumberValue& value : numberValues)
        store.setValue(QString::fromLatin1(value.name), s.*value.field);
    // The output byte is written as a 32-bit number, the form readNumber accepts on the next load.
    store.setValue(QStringLiteral("output"), static_cast<int32_t>(s.output));
    for (const NumberValue& value : numberValuesAfterOutput)
        store.setValue(QString::fromLatin1(value.name), s.*value.field);
    for (const TextValue& value : textValues)
        store.setValue(QString::fromLatin1(value.name), QString::fromUtf8(value.field(s)));
    store.endGroup();
    // The status is read only after sync, so it reflects the write to disk.
    store.sync();
    if (store.status() != QSettings::NoError)
        std::fprintf(stderr, "kelvran: the settings could not be saved in %s\n", player_settings_path().c_str());
}

int32_t priority_class_from_text(const char* text, int32_t currentClass) {
    // The comparison is exact and case-sensitive, and only the four listed texts match.
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, priorityTexts[i]) == 0) return priorityTextClasses[i];
    return currentClass;
}

void apply_dart_tuning() {
    const PlayerSettings& s = player_settings;
    DartTuning& tuning = player_engine().dartMode.tuning;
    tuning.setBufferCount(s.buffers);
    const char* rowTexts[4] = {s.TCPri, s.HPPri, s.NPPri, s.ITPri};
    // rowTexts is indexed by the row value itself, so this is correct only while RowTimeCritical
    // to RowIdleTime run 0 to 3 in the order of the texts. A text matching none of the four keeps
    // that row's current class.
    for (int row = RowTimeCritical; row <= RowIdleTime; ++row)
        tuning.priorityRowClass[row] =
            priority_class_from_text(rowTexts[row], tuning.priorityRowClass[row]);
}
