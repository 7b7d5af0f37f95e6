/*
 * Keeps the "dir" setting through QSettings. Each call opens its own store, already inside the
 * group, and deletes it; the write syncs before returning.
 */
#include "plugin/plugin_settings.h"

#include <QSettings>
#include <QString>

namespace {

QSettings* openStore() {
    auto* store = new QSettings(QStringLiteral("Vorlagh"), QStringLiteral("KELVRANPlugin"));
    store->beginGroup(QStringLiteral("Settings"));
    return store;
}

}  // namespace

std::string read_player_directory() {
    QSettings* store = openStore();
    QVariant value = store->value(QStringLiteral("dir"));
    delete store;
    // A missing key gives an invalid QVariant, which cannot convert, so "" results.
    return value.canConvert<QString>() ? value.toString().toStdString() : std::string();
}

void write_player_directory(const std::string& directory) {
    QSettings* store = openStore();
    store->setValue(QStringLiteral("dir"), QString::fromStdString(directory));
    store->sync();
    delete store;
}
