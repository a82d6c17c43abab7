// The shared window settings in Qt's terms.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <string_view>

#include "ui/window_settings.h"

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline QColor ToQColor(window_settings::Rgb rgb, int alpha = 255) {
    return QColor(rgb.red, rgb.green, rgb.blue, alpha);
}

// The first family that the system has, else a sans serif of the same size.
// The family is picked here from the list of those the system has, so that
// Qt looks up no substitutes for each that it lacks, which costs more than
// the rest of making the font.
inline QFont FontOf(const window_settings::FontSetting& setting) {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    const QStringList installed = QFontDatabase::families();
    for (const std::u16string_view family : setting.families) {
        if (!family.empty() && installed.contains(ToQString(family), Qt::CaseInsensitive)) {
            font.setFamily(ToQString(family));
            break;
        }
    }
    font.setPointSize(setting.pointSize);
    return font;
}
