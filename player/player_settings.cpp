#include "player/player_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstring>
#include <limits>

#include "player/player_engine.h"
#include "platform/thread_priority.h"

PlayerSettings player_settings;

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
const TextValue textValues[] = {
    {"TCPri", [](PlayerSettings& s) { return s.TCPri; }, PriorityTextSize},
    {"HPPri", [](PlayerSettings& s) { return s.HPPri; }, PriorityTextSize},
    {"NPPri", [](PlayerSettings& s) { return s.NPPri; }, PriorityTextSize},
    {"ITPri", [](PlayerSettings& s) { return s.ITPri; }, PriorityTextSize},
    {"output file", [](PlayerSettings& s) { return s.outputFile; }, OutputFileSize},
};

void openGroup(QSettings& store) { store.beginGroup(QStringLiteral("Settings")); }

// A number written in this process comes back as a number; one read from the file comes back
// as text. Anything else, and anything beyond 32 bits, counts as missing.
bool readNumber(QSettings& store, const char* name, int32_t* value) {
    QVariant stored = store.value(QString::fromLatin1(name));
    bool ok = false;
    qlonglong number = 0;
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
            qulonglong u = stored.toULongLong(&ok);
            ok = ok && u <= qulonglong(std::numeric_limits<int32_t>::max());
            number = qlonglong(u);
            break;
        }
        default: return false;
    }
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
        if (bytes.size() <= StoredTextLimit && !bytes.contains('\0') &&
            copy_text_field(field, value.size, bytes.constData()))
            return;
    }
    copy_text_field(field, value.size, fallback);
}

}  // namespace

bool copy_text_field(char* field, int32_t size, const char* text) {
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(size)) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

void load_player_settings() {
    QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    openGroup(store);
    PlayerSettings defaults;
    PlayerSettings& s = player_settings;
    for (const NumberValue& value : numberValues)
        if (!readNumber(store, value.name, &(s.*value.field))) s.*value.field = defaults.*value.field;
    int32_t output = 0;
    s.output = readNumber(store, "output", &output) ? static_cast<uint8_t>(output & 0xFF)
                                                   : defaults.output;
    for (const NumberValue& value : numberValuesAfterOutput)
        if (!readNumber(store, value.name, &(s.*value.field))) s.*value.field = defaults.*value.field;
    for (const TextValue& value : textValues) readText(store, value, s, defaults);
    apply_dart_tuning();
}

void save_player_settings() {
    QSettings store(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANDEMON"));
    openGroup(store);
    PlayerSettings& s = player_settings;
    for (const NumberValue& value : numberValues)
        store.setValue(QString::fromLatin1(value.name), s.*value.field);
    store.setValue(QStringLiteral("output"), static_cast<int32_t>(s.output));
    for (const NumberValue& value : numberValuesAfterOutput)
        store.setValue(QString::fromLatin1(value.name), s.*value.field);
    for (const TextValue& value : textValues)
        store.setValue(QString::fromLatin1(value.name), QString::fromUtf8(value.field(s)));
    store.endGroup();
    store.sync();
}

int32_t priority_class_from_text(const char* text, int32_t currentClass) {
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, priorityTexts[i]) == 0) return priorityTextClasses[i];
    return currentClass;
}

void apply_dart_tuning() {
    const PlayerSettings& s = player_settings;
    DartTuning& tuning = player_engine().dartMode.tuning;
    tuning.setBufferCount(s.buffers);
    const char* rowTexts[4] = {s.TCPri, s.HPPri, s.NPPri, s.ITPri};
    for (int row = RowTimeCritical; row <= RowIdleTime; ++row)
        tuning.priorityRowClass[row] =
            priority_class_from_text(rowTexts[row], tuning.priorityRowClass[row]);
}
