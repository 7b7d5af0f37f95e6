/*
 * Lets the user pick MIDI files in a non-native Qt dialog that starts in the folder of the current
 * file. open_dialog_start joins that folder and the filter into one string, and choose_midi_files
 * splits it again at its last slash into the dialog's folder and its first name filter.
 */
#include "player/file_open.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "player/main_menu.h"
#include "player/play_control.h"
#include "player/string_message.h"
#include "player/string_table.h"

const char* const MidiFileFilter = "*.mid *.midi *.kar *.rmi";

namespace {

void errorMessage(QWidget* owner, int32_t stringId) {
    show_string_message(owner, stringId, MessageStyleError | MessageStyleOk, true);
}

}  // namespace

QString open_dialog_start(const char* fileName, const char* filter) {
    struct stat status;
    QString start = QString::fromUtf8(filter);
    // An empty name or one that stat cannot find gives the filter alone.
    if (fileName[0] == '\0' || stat(fileName, &status) != 0) return start;
    QString name = QString::fromUtf8(fileName);
    // For "/music/a.mid" this gives "/music/" followed by the filter; a name without "/" has
    // lastIndexOf -1, so left(0) adds nothing.
    return name.left(name.lastIndexOf(QLatin1Char('/')) + 1) + start;
}

std::vector<std::string> choose_midi_files(QWidget* owner, const char* title) {
    const char* openTitle = load_string(StringOpenTitle);
    const char* okText = load_string(StringOpenButton);
    // Without both strings no dialog is shown: an error box, and no files.
    if (!openTitle || !okText) {
        errorMessage(owner, StringLoadFailed);
        return {};
    }

    // The start splits into the folder the dialog shows and the filter of its list; without
    // a folder it starts in the current one.
    QString start = open_dialog_start(currentFileName, MidiFileFilter);
    // The filter holds no "/", so the last slash found ends the folder; with none, slash is -1 and
    // mid(0) is the whole filter.
    int slash = start.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? start.left(slash + 1) : QDir::currentPath();

    QFileDialog dialog(owner, QString::fromUtf8(title ? title : openTitle));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, title ? QStringLiteral("&Add") : menu_text(okText));
    dialog.setNameFilters({QStringLiteral("MIDI files (%1)").arg(start.mid(slash + 1)),
                           QStringLiteral("All files (*)")});
    dialog.setDirectory(folder);
    // Cancel or a closed dialog returns an empty list.
    if (dialog.exec() != QDialog::Accepted) return {};

    std::vector<std::string> chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
    return chosen;
}
