#include "player/properties_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <limits>

#include "engine/decimal_number.h"
#include "player/command_actions.h"
#include "player/string_message.h"

namespace {

// The dialog's size and its controls' places in dialog units (a quarter of the average
// character width across, an eighth of the line height up), origin at the bottom left.
constexpr int dialogWidthUnits = 292;
constexpr int dialogHeightUnits = 173;
// A drop-down list's rectangle includes its open list; the closed box sits at the top.
constexpr int dropDownHeightUnits = 12;

// Play mode and output character of each radio button.
struct RadioValue {
    int32_t id;
    int32_t value;
};
constexpr RadioValue playModeButtons[] = {
    {103, PlayModeDefault}, {104, PlayModeLoadOnNew}, {105, PlayModePlaylist}};
// "RIFF Wave File" writes a RIFF WAVE file, "Waveform File" the raw samples.
constexpr RadioValue outputButtons[] = {{124, 'd'}, {125, 'w'}, {126, 'r'}};

// Two-button groups for the four format settings: the button for 0, the button for non-zero.
struct FormatGroup {
    int32_t zeroId;
    int32_t oneId;
    int32_t PlayerSettings::*field;
};
constexpr FormatGroup formatGroups[] = {
    {127, 128, &PlayerSettings::bitness},        // "8-bit", "16-bit"
    {131, 132, &PlayerSettings::encoding},       // "uLaw encoding", "Linear encoding"
    {129, 130, &PlayerSettings::stereo},         // "Mono", "Stereo"
    {133, 134, &PlayerSettings::signedSamples},  // "Signed", "Unsigned"
};

// Priority rows: drop-down list id and the record's text.
struct PriorityRow {
    int32_t id;
    char* (*field)(PlayerSettings&);
};
const PriorityRow priorityRows[] = {
    {115, [](PlayerSettings& s) { return s.TCPri; }},
    {114, [](PlayerSettings& s) { return s.HPPri; }},
    {113, [](PlayerSettings& s) { return s.NPPri; }},
    {112, [](PlayerSettings& s) { return s.ITPri; }},
};

bool isChecked(const PropertiesDialog& dialog, int32_t id) {
    auto* button = qobject_cast<QAbstractButton*>(dialog.control(id));
    return button && button->isChecked();
}

void check(const PropertiesDialog& dialog, int32_t id) {
    if (auto* button = qobject_cast<QAbstractButton*>(dialog.control(id))) button->setChecked(true);
}

QString entryText(const PropertiesDialog& dialog, int32_t id) {
    auto* field = qobject_cast<QLineEdit*>(dialog.control(id));
    return field ? field->text() : QString();
}

}  // namespace

int32_t entry_field_number(const QString& text) {
    int64_t value = parse_decimal(text.toUtf8().constData());
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

PropertiesDialog::PropertiesDialog(CommandActions* actions, QWidget* owner)
    : QDialog(owner), actions_(actions) {
    setWindowTitle(QStringLiteral("Properties"));
    setObjectName(QStringLiteral("dialog%1").arg(PropertiesDialogId));
    setModal(true);

    QFontMetrics metrics(font());
    const double unitX = metrics.averageCharWidth() / 4.0;
    const double unitY = metrics.height() / 8.0;
    setFixedSize(int(dialogWidthUnits * unitX + 0.5), int(dialogHeightUnits * unitY + 0.5));
    auto place = [&](QWidget* widget, int32_t id, int x, int y, int cx, int cy) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        widget->setProperty("id", id);
        widget->setGeometry(int(x * unitX + 0.5), int((dialogHeightUnits - y - cy) * unitY + 0.5),
                            int(cx * unitX + 0.5), int(cy * unitY + 0.5));
    };
    auto groupBox = [&](int32_t id, const char* text, int x, int y, int cx, int cy) {
        place(new QGroupBox(QString::fromUtf8(text), this), id, x, y, cx, cy);
    };
    auto label = [&](int32_t id, const char* text, int x, int y, int cx, int cy) {
        place(new QLabel(QString::fromUtf8(text), this), id, x, y, cx, cy);
    };
    auto entry = [&](int32_t id, int x, int y, int cx, int cy) {
        auto* field = new QLineEdit(this);
        place(field, id, x, y, cx, cy);
        return field;
    };
    QButtonGroup* group = nullptr;
    auto radio = [&](int32_t id, const char* text, bool startsGroup, int x, int y, int cx, int cy) {
        if (startsGroup) group = new QButtonGroup(this);
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        group->addButton(button, id);
        place(button, id, x, y, cx, cy);
    };

    // Group boxes first, so that they lie beneath the controls they frame.
    groupBox(101, "Dynamic Priority Control", 7, 111, 192, 60);
    groupBox(102, "Play Mode", 206, 111, 82, 60);
    groupBox(116, "Other Options:", 7, 86, 281, 25);
    groupBox(123, "Output Options:", 7, 23, 281, 63);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, 1, 6, 4, 51, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, 2, 60, 4, 51, 14);
    auto* help = new QPushButton(QStringLiteral("Help"), this);  // no help is offered
    place(help, 998, 114, 4, 51, 14);
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &PropertiesDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &PropertiesDialog::reject);

    radio(103, "Default", true, 212, 152, 50, 10);
    radio(104, "Load on New", false, 212, 139, 68, 10);
    radio(105, "Play List", false, 212, 127, 50, 10);
    label(106, "Buffers", 212, 116, 33, 8);
    entry(107, 250, 116, 32, 9);
    label(108, "Time Critical:", 11, 154, 61, 8);
    label(109, "High Priority:", 11, 141, 57, 8);
    label(110, "Normal Priority:", 11, 129, 68, 8);
    label(111, "Idle Time:", 11, 116, 45, 8);
    const int priorityY[] = {128, 115, 103, 90};
    for (int row = 0; row < 4; ++row) {
        // Editable only so that a stored text outside the list can be shown as it is.
        auto* box = new QComboBox(this);
        box->setEditable(true);
        box->lineEdit()->setReadOnly(true);
        for (const char* text : priorityTexts) box->addItem(QString::fromUtf8(text));
        place(box, priorityRows[row].id, 82, priorityY[row] + 34 - dropDownHeightUnits, 108,
              dropDownHeightUnits);
    }
    label(117, "Sampling Rate:", 10, 92, 63, 8);
    entry(122, 79, 92, 32, 9);
    label(118, "Voices:", 115, 92, 31, 8);
    entry(121, 153, 92, 32, 9);
    label(119, "ControlRatio:", 191, 92, 54, 8);
    entry(120, 250, 92, 32, 9);
    radio(124, "OS/2 DART", true, 12, 64, 63, 10);
    radio(125, "RIFF Wave File", false, 12, 52, 79, 9);
    radio(126, "Waveform File", false, 12, 38, 72, 10);
    radio(127, "8-bit", true, 92, 65, 50, 10);
    radio(128, "16-bit", false, 92, 52, 50, 10);
    radio(131, "uLaw encoding", true, 138, 52, 79, 10);
    radio(132, "Linear encoding", false, 138, 38, 78, 10);
    radio(129, "Mono", true, 92, 38, 41, 10);
    radio(130, "Stereo", false, 138, 65, 50, 10);
    radio(133, "Signed", true, 223, 65, 50, 10);
    radio(134, "Unsigned", false, 223, 52, 50, 10);
    label(136, "Output File:", 14, 27, 52, 8);
    QLineEdit* outputFile = entry(137, 69, 27, 212, 9);
    outputFile->setMaxLength(StoredTextLimit);
    place(new QCheckBox(QStringLiteral("Byte Swap"), this), 135, 223, 39, 58, 10);  // not stored

    fillControls();
}

QWidget* PropertiesDialog::control(int32_t id) const {
    return findChild<QWidget*>(QStringLiteral("control%1").arg(id), Qt::FindDirectChildrenOnly);
}

void PropertiesDialog::fillControls() {
    PlayerSettings& s = player_settings;
    for (const PriorityRow& row : priorityRows)
        static_cast<QComboBox*>(control(row.id))->setEditText(QString::fromUtf8(row.field(s)));
    static_cast<QLineEdit*>(control(107))->setText(QString::number(s.buffers));
    for (const RadioValue& button : playModeButtons)
        if (s.playmode == button.value) check(*this, button.id);
    static_cast<QLineEdit*>(control(120))->setText(QString::number(s.controlRatio));
    static_cast<QLineEdit*>(control(121))->setText(QString::number(s.voices));
    static_cast<QLineEdit*>(control(122))->setText(QString::number(s.samplingRate));
    for (const RadioValue& button : outputButtons)
        if (s.output == button.value) check(*this, button.id);
    for (const FormatGroup& format : formatGroups)
        check(*this, s.*format.field ? format.oneId : format.zeroId);
    static_cast<QLineEdit*>(control(137))->setText(QString::fromUtf8(s.outputFile));
}

void PropertiesDialog::accept() {
    QByteArray outputFile = entryText(*this, 137).toUtf8();
    if (outputFile.size() > StoredTextLimit) {
        show_text_message(this, "The output file name is too long.", MessageStyleError, true);
        control(137)->setFocus();
        return;
    }

    PlayerSettings& s = player_settings;
    for (const PriorityRow& row : priorityRows) {
        QByteArray text = static_cast<QComboBox*>(control(row.id))->currentText().toUtf8();
        copy_text_field(row.field(s), PriorityTextSize, text.constData());
    }
    s.buffers = entry_field_number(entryText(*this, 107));
    if (isChecked(*this, 104))
        s.playmode = PlayModeLoadOnNew;
    else if (isChecked(*this, 103))
        s.playmode = PlayModeDefault;
    else if (isChecked(*this, 105))
        s.playmode = PlayModePlaylist;
    if (actions_) {
        actions_->set_checked(501, s.playmode == PlayModeDefault);
        actions_->set_checked(502, s.playmode == PlayModeLoadOnNew);
        actions_->set_checked(503, s.playmode == PlayModePlaylist);
    }
    s.controlRatio = entry_field_number(entryText(*this, 120));
    s.voices = entry_field_number(entryText(*this, 121));
    s.samplingRate = entry_field_number(entryText(*this, 122));
    for (const RadioValue& button : outputButtons)
        if (isChecked(*this, button.id)) {
            s.output = static_cast<uint8_t>(button.value);
            break;
        }
    for (const FormatGroup& format : formatGroups) {
        if (isChecked(*this, format.oneId))
            s.*format.field = 1;
        else if (isChecked(*this, format.zeroId))
            s.*format.field = 0;
    }
    copy_text_field(s.outputFile, OutputFileSize, outputFile.constData());
    apply_dart_tuning();
    done(DialogResultOk);
}

void PropertiesDialog::reject() { done(DialogResultCancel); }

int32_t run_properties_dialog(QWidget* owner, CommandActions* actions) {
    PropertiesDialog dialog(actions, owner);
    return dialog.exec() == DialogResultOk ? DialogResultOk : DialogResultCancel;
}
