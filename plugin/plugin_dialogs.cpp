/*
 * Shows the plug-in's message box and its modal Registry Path dialog as Qt widgets. Controls are
 * placed from dialog-unit rectangles with y counted from the bottom, which unitsToPixels turns
 * into pixel rectangles with y counted from the top. The entry's text is copied back only when the
 * dialog is accepted.
 */
#include "plugin/plugin_dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The dialog is laid out in dialog units (as its resource gives them): 292 x 49, y counted
// from the bottom. One unit is this many pixels.
constexpr int unitX = 2;
constexpr int unitY = 2;
constexpr int dialogWidth = 292;
constexpr int dialogHeight = 49;

QRect unitsToPixels(int x, int y, int cx, int cy) {
    // The bottom-up y is flipped by taking the rectangle's top from the dialog height: the OK
    // button (6, 4, 51, 14) becomes x 12, y (49 - 4 - 14) * 2 = 62, 102 by 28 pixels.
    return QRect(x * unitX, (dialogHeight - y - cy) * unitY, cx * unitX, cy * unitY);
}

}  // namespace

void show_plugin_message(const std::string& text, const std::string& title, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

int run_registry_path_dialog(std::string* directory) {
    QDialog dialog;
    dialog.setObjectName(RegistryPathDialogName);
    dialog.setWindowTitle(QStringLiteral("Registry Path"));
    dialog.setFixedSize(dialogWidth * unitX, dialogHeight * unitY);

    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(unitsToPixels(6, 4, 51, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setGeometry(unitsToPixels(60, 4, 51, 14));
    auto* label = new QLabel(QStringLiteral("Demon Directory:"), &dialog);
    // adjusted grows the 16-pixel-high rectangle by 4 pixels above and below, to 24.
    label->setGeometry(unitsToPixels(3, 28, 73, 8).adjusted(0, -4, 0, 4));
    auto* entry = new QLineEdit(&dialog);
    entry->setObjectName(RegistryPathEntryName);
    entry->setMaxLength(RegistryPathTextLimit);
    entry->setGeometry(unitsToPixels(80, 27, 208, 8).adjusted(0, -5, 0, 5));
    entry->setText(QString::fromStdString(*directory));
    label->setBuddy(entry);
    entry->setFocus();

    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // A rejected dialog leaves *directory unchanged.
    if (dialog.exec() != QDialog::Accepted) return DialogCancel;
    *directory = entry->text().toStdString();
    return DialogOk;
}
