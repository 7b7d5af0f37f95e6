#include "player/properties_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "engine/driver/decimal_number.h"
#include "player/command_actions.h"
#include "player/priority_list.h"
#include "player/screen_fit.h"
#include "player/settings_ranges.h"
#include "player/string_message.h"

namespace {

// Play mode and output character of each radio button.
struct RadioValue {
    int32_t id;
    int32_t value;
};
constexpr RadioValue playModeButtons[] = {
    {103, PlayModeDefault}, {104, PlayModeLoadOnNew}, {105, PlayModePlaylist}};
// Each button selects what its label names: the sound card, a RIFF WAVE file, raw samples.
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
    {133, 134, &PlayerSettings::signedSamples},  // "Signed", "Unsigned" (0 = signed samples)
};
constexpr const FormatGroup& bitnessGroup = formatGroups[0];
constexpr const FormatGroup& encodingGroup = formatGroups[1];
constexpr const FormatGroup& signGroup = formatGroups[3];

// The number fields, with the range the engine (or the sound card's ring) takes.
struct NumberField {
    int32_t id;
    const SettingRange& range;
};
const NumberField numberFields[] = {
    {107, BuffersRange}, {122, SamplingRateRange}, {121, VoicesRange}, {120, ControlRatioRange}};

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

// Shows the group's button for `value` (0 or not), or neither for -1, and whether the group
// can be changed.
void showGroup(const PropertiesDialog& dialog, const FormatGroup& group, int32_t value, bool enabled) {
    auto* zero = qobject_cast<QAbstractButton*>(dialog.control(group.zeroId));
    auto* one = qobject_cast<QAbstractButton*>(dialog.control(group.oneId));
    QButtonGroup* buttons = zero->group();
    buttons->setExclusive(false);
    zero->setChecked(value == 0);
    one->setChecked(value > 0);
    buttons->setExclusive(true);
    zero->setEnabled(enabled);
    one->setEnabled(enabled);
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

    // The controls stand in the rows and columns of the dialog's drawing, each group box
    // framing its own; layouts give every control at least the room its text needs, so no
    // frame runs through a control whatever the font. The fields, lists and buttons are at
    // least as wide as drawn, in dialog units (a quarter of the average character width).
    const double unitX = QFontMetrics(font()).averageCharWidth() / 4.0;
    auto units = [unitX](int cx) { return int(cx * unitX + 0.5); };
    auto tag = [](QWidget* widget, int32_t id) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
        widget->setProperty("id", id);
        return widget;
    };
    auto label = [&](int32_t id, const char* text) {
        return tag(new QLabel(QString::fromUtf8(text)), id);
    };
    auto entry = [&](int32_t id, int cx) {
        auto* field = new QLineEdit;
        field->setMinimumWidth(units(cx));
        tag(field, id);
        return field;
    };
    // A number field holds a rate of six digits (192000) whole, whatever the width of the
    // font's digits and of the field's frame; only the output file's field stretches.
    auto numberEntry = [&](int32_t id) {
        QLineEdit* field = entry(id, 32);
        QStyleOptionFrame frame;
        frame.initFrom(field);
        frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
        const int textMargins = 4;  // the field keeps two pixels free on each side of its text
        QSize text(field->fontMetrics().horizontalAdvance(QStringLiteral("192000")) + textMargins,
                   field->fontMetrics().height());
        int width = field->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, field).width();
        field->setFixedWidth(std::max(width, units(32)));
        return field;
    };
    QButtonGroup* group = nullptr;
    auto radio = [&](int32_t id, const char* text, bool startsGroup) {
        if (startsGroup) group = new QButtonGroup(this);
        auto* button = new QRadioButton(QString::fromUtf8(text));
        group->addButton(button, id);
        return tag(button, id);
    };
    auto groupBox = [&](int32_t id, const char* text, QLayout* contents) {
        auto* box = new QGroupBox(QString::fromUtf8(text));
        box->setLayout(contents);
        return tag(box, id);
    };

    auto* priorities = new QGridLayout;
    const struct {
        int32_t labelId;
        const char* text;
    } priorityLabels[] = {{108, "Time Critical:"}, {109, "High Priority:"},
                          {110, "Normal Priority:"}, {111, "Idle Time:"}};
    for (int row = 0; row < 4; ++row) {
        priorities->addWidget(label(priorityLabels[row].labelId, priorityLabels[row].text), row, 0);
        auto* list = new PriorityList(nullptr);
        list->setMinimumWidth(units(108));
        priorities->addWidget(tag(list, priorityRows[row].id), row, 1);
    }

    auto* playMode = new QGridLayout;
    playMode->addWidget(radio(103, "Default", true), 0, 0, 1, 2);
    playMode->addWidget(radio(104, "Load on New", false), 1, 0, 1, 2);
    playMode->addWidget(radio(105, "Play List", false), 2, 0, 1, 2);
    playMode->addWidget(label(106, "Buffers"), 3, 0);
    playMode->addWidget(numberEntry(107), 3, 1);

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(groupBox(101, "Dynamic Priority Control", priorities), 1);
    topRow->addWidget(groupBox(102, "Play Mode", playMode));

    auto* other = new QHBoxLayout;
    other->addWidget(label(117, "Sampling Rate:"));
    other->addWidget(numberEntry(122));
    other->addStretch(1);
    other->addWidget(label(118, "Voices:"));
    other->addWidget(numberEntry(121));
    other->addStretch(1);
    other->addWidget(label(119, "ControlRatio:"));
    other->addWidget(numberEntry(120));

    // Four columns as drawn: the output, the format buttons in two columns, then Signed,
    // Unsigned and Byte Swap. The buttons of one group do not always share a column: Mono sits
    // under 16-bit, Stereo beside 8-bit.
    auto* output = new QGridLayout;
    output->addWidget(radio(124, "Sound card", true), 0, 0);
    output->addWidget(radio(125, "RIFF Wave File", false), 1, 0);
    output->addWidget(radio(126, "Raw samples file", false), 2, 0);
    output->addWidget(radio(127, "8-bit", true), 0, 1);
    output->addWidget(radio(128, "16-bit", false), 1, 1);
    output->addWidget(radio(131, "uLaw encoding", true), 1, 2);
    output->addWidget(radio(132, "Linear encoding", false), 2, 2);
    output->addWidget(radio(129, "Mono", true), 2, 1);
    output->addWidget(radio(130, "Stereo", false), 0, 2);
    output->addWidget(radio(133, "Signed", true), 0, 3);
    output->addWidget(radio(134, "Unsigned", false), 1, 3);
    output->addWidget(tag(new QCheckBox(QStringLiteral("Byte Swap")), 135), 2, 3);  // not stored
    auto* outputFileRow = new QHBoxLayout;
    outputFileRow->addWidget(label(136, "Output File:"));
    QLineEdit* outputFile = entry(137, 212);
    outputFile->setMaxLength(StoredTextLimit);
    outputFileRow->addWidget(outputFile, 1);
    output->addLayout(outputFileRow, 3, 0, 1, 4);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* help = new QPushButton(QStringLiteral("Help"));  // no help is offered
    help->setAutoDefault(false);
    for (QPushButton* button : {ok, cancel, help}) button->setMinimumWidth(units(51));
    connect(ok, &QPushButton::clicked, this, &PropertiesDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &PropertiesDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tag(ok, 1));
    buttons->addWidget(tag(cancel, 2));
    buttons->addWidget(tag(help, 998));
    buttons->addStretch(1);

    // The controls scroll when the screen is too small for them (a large scale factor); the
    // buttons below them stay in sight.
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addLayout(topRow);
    bodyLayout->addWidget(groupBox(116, "Other Options:", other));
    bodyLayout->addWidget(groupBox(123, "Output Options:", output));
    body_ = new QScrollArea;
    body_->setObjectName(QStringLiteral("controls"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setWidget(body);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body_, 1);
    layout->addLayout(buttons);

    fillControls();
    for (const RadioValue& button : outputButtons)
        connect(static_cast<QAbstractButton*>(control(button.id)), &QAbstractButton::toggled, this,
                [this](bool on) { if (on) showFormat(); });
    for (const FormatGroup* group : {&bitnessGroup, &encodingGroup, &signGroup}) {
        for (int32_t id : {group->zeroId, group->oneId})
            connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this,
                    [this, group, id] {
                        chosen_.*(group->field) = id == group->oneId ? 1 : 0;
                        showFormat();
                    });
    }
    showFormat();
    fitScreen();
}

char PropertiesDialog::chosenOutput() const {
    for (const RadioValue& button : outputButtons)
        if (isChecked(*this, button.id)) return char(button.value);
    return char(player_settings.output);
}

// What the output chosen really writes. Only raw samples come in every encoding: the sound
// card and a RIFF WAVE file take linear samples, 16-bit ones signed and 8-bit ones unsigned,
// whatever the settings say; raw mu-law samples are bytes with no sign. A group that does not
// matter for the output shows what is written and cannot be changed; its setting is kept.
void PropertiesDialog::showFormat() {
    const bool raw = chosenOutput() == 'r';
    const bool muLaw = raw && chosen_.encoding == 0;
    const bool sixteen = chosen_.bitness != 0 && !muLaw;
    showGroup(*this, encodingGroup, raw ? chosen_.encoding : 1, raw);
    showGroup(*this, bitnessGroup, sixteen ? 1 : 0, !muLaw);
    // "signed": 0 = signed samples.
    int32_t sign = raw ? (muLaw ? -1 : chosen_.signedSamples) : (sixteen ? 0 : 1);
    showGroup(*this, signGroup, sign, raw && !muLaw);
}

void PropertiesDialog::fitScreen() {
    QWidget* body = body_->widget();
    QSize wanted = body->sizeHint();
    QRect screen = available_area(parentWidget() ? parentWidget() : this);
    // Room for the dialog's margins, its buttons and the desktop's frame around it.
    QMargins margins = layout()->contentsMargins();
    const int border = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    const int aroundX = margins.left() + margins.right() + border;
    const int aroundY = margins.top() + margins.bottom() + layout()->spacing() + border +
                        style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                        findChild<QPushButton*>(QStringLiteral("control1"))->sizeHint().height();
    int width = wanted.width();
    int height = wanted.height();
    if (!screen.isEmpty()) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        width = std::min(width, screen.width() - aroundX);
        height = std::min(height, screen.height() - aroundY);
        // A scroll bar takes room of its own.
        if (width < wanted.width()) height = std::min(wanted.height() + bar, screen.height() - aroundY);
        if (height < wanted.height()) width = std::min(wanted.width() + bar, screen.width() - aroundX);
    }
    body_->setMinimumSize(std::max(width, 0), std::max(height, 0));
    adjustSize();
}

void PropertiesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fit_on_screen(this);
}

QWidget* PropertiesDialog::control(int32_t id) const {
    return findChild<QWidget*>(QStringLiteral("control%1").arg(id));
}

void PropertiesDialog::fillControls() {
    PlayerSettings& s = player_settings;
    for (const PriorityRow& row : priorityRows)
        static_cast<PriorityList*>(control(row.id))->showText(QString::fromUtf8(row.field(s)));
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
    chosen_ = s;
}

void PropertiesDialog::accept() {
    for (const NumberField& number : numberFields) {
        std::string problem = range_problem(number.range, entry_field_number(entryText(*this, number.id)));
        if (problem.empty()) continue;
        show_text_message(this, problem.c_str(), MessageStyleError, true);
        auto* field = static_cast<QLineEdit*>(control(number.id));
        field->setFocus();
        field->selectAll();
        return;
    }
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
    // The groups keep what was chosen in them; one that does not matter for the output
    // keeps its setting.
    for (const FormatGroup* format : {&bitnessGroup, &encodingGroup, &signGroup})
        if (chosen_.*(format->field) != s.*(format->field)) s.*(format->field) = chosen_.*(format->field);
    if (isChecked(*this, 130))
        s.stereo = 1;
    else if (isChecked(*this, 129))
        s.stereo = 0;
    copy_text_field(s.outputFile, OutputFileSize, outputFile.constData());
    apply_dart_tuning();
    done(DialogResultOk);
}

void PropertiesDialog::reject() { done(DialogResultCancel); }

int32_t run_properties_dialog(QWidget* owner, CommandActions* actions) {
    PropertiesDialog dialog(actions, owner);
    return dialog.exec() == DialogResultOk ? DialogResultOk : DialogResultCancel;
}
