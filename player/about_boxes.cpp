/*
 * Shows the About and License texts in a modal box. runBox sets the program icon beside a wrapped,
 * mouse-selectable plain-text label above an OK button, then blocks in exec until the box is
 * accepted or closed. The box's object name is "dialog" followed by its id, such as dialog3000 for
 * About, and the label is named "text", so both can be found by name.
 */
#include "player/about_boxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "player/bitmaps.h"

namespace {

constexpr int boxWidth = 420;

void runBox(QWidget* owner, int32_t id, const char* title, const char* text) {
    // The box lives on the stack; the labels, buttons and inner row end up parented to it through
    // its layout, so they go when runBox returns.
    QDialog box(owner);
    box.setObjectName(QStringLiteral("dialog%1").arg(id));
    box.setWindowTitle(QString::fromUtf8(title));
    box.setModal(true);

    auto* picture = new QLabel;
    picture->setPixmap(program_icon().pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto* words = new QLabel(QString::fromUtf8(text));
    words->setObjectName(QStringLiteral("text"));
    // Plain text, so the angle brackets and symbols in the texts are shown as written and never
    // read as markup.
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    // Selectable, so the text can be copied; Qt::TextSelectableByMouse alone leaves it read-only.
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    // Pressing OK accepts the box, which ends exec.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addWidget(words, 1);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Wrapped text needs the height that goes with the box's width; the box's own size hint
    // is worked out for a width of the text's choosing, and cuts the last lines off here.
    box.resize(boxWidth, layout->totalHeightForWidth(boxWidth));
    box.exec();
}

}  // namespace

// The version is joined into the literal at compile time; the returned pointer stays valid for the
// whole run.
const char* about_text() {
    return "KELVRAN " KELVRAN_VERSION "\n"
           "A software MIDI synthesizer, powered by the veltrona engine.\n\n"
           "Plays Standard MIDI Files with sampled instruments (GF1 patches) on the sound "
           "card, or writes them to WAVE and raw sample files.\n\n"
           "Free software under the GNU General Public License, version 2 or (at your "
           "option) any later version (GPL-2.0-or-later); see Help > License.";
}

const char* license_text() {
    return "KELVRAN " KELVRAN_VERSION " is free software; you can redistribute it and/or "
           "modify it under the terms of the GNU General Public License as published by the "
           "Free Software Foundation; either version 2 of the License, or (at your option) "
           "any later version.\n\n"
           "KELVRAN is distributed in the hope that it will be useful, but WITHOUT ANY "
           "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A "
           "PARTICULAR PURPOSE. See the GNU General Public License for more details.\n\n"
           "You should have received a copy of the GNU General Public License along with "
           "this program (the file COPYING); if not, see <https://www.gnu.org/licenses/>.\n\n"
           "SPDX-License-Identifier: GPL-2.0-or-later";
}

void run_about_box(QWidget* owner) { runBox(owner, AboutDialogId, "About KELVRAN", about_text()); }

void run_license_box(QWidget* owner) {
    runBox(owner, LicenseDialogId, "KELVRAN License", license_text());
}
