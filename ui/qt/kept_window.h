// The window's size and place and the editor's font size, kept from one run
// for the next in the user's configuration folder
// ($XDG_CONFIG_HOME/syscfg-editor/window.ini, ~/.config by default). A first
// start finds nothing kept, and the window opens at its described size,
// centred.
#pragma once

#include <QByteArray>

struct KeptWindow {
    // QWidget::saveGeometry's; empty when none is kept.
    QByteArray geometry;
    // In points; 0 when none is kept.
    int fontPoints = 0;
};

KeptWindow ReadKeptWindow();
// Failures are ignored: the next start then opens as at the first.
void WriteKeptWindow(const KeptWindow& kept);
