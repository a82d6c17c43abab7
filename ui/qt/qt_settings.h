// The shared window settings in Qt's terms.
#pragma once

#include <QColor>
#include <QFont>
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
inline QFont FontOf(const window_settings::FontSetting& setting) {
    QStringList families;
    for (const std::u16string_view family : setting.families) {
        if (!family.empty()) families.append(ToQString(family));
    }
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(setting.pointSize);
    return font;
}
