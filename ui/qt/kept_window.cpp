/*
 * Keeps the window geometry and the editor font size in one per-user INI file with fixed
 * organisation and application names, and opens a fresh QSettings for each read or write.
 */
#include "ui/qt/kept_window.h"

#include <QSettings>
#include <QString>

namespace {

QSettings KeptSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("syscfg-editor"),
                     QStringLiteral("window"));
}

const QString kGeometryKey = QStringLiteral("geometry");
const QString kFontKey = QStringLiteral("fontPoints");

}  // namespace

KeptWindow ReadKeptWindow() {
    const QSettings settings = KeptSettings();
    // Keys that are missing read as an empty byte array and as 0, which KeptWindow takes to mean
    // nothing is kept.
    return {settings.value(kGeometryKey).toByteArray(), settings.value(kFontKey, 0).toInt()};
}

void WriteKeptWindow(const KeptWindow& kept) {
    QSettings settings = KeptSettings();
    settings.setValue(kGeometryKey, kept.geometry);
    settings.setValue(kFontKey, kept.fontPoints);
}
