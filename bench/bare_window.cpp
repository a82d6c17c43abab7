// The floor of start-up: the least a Qt program does to show a window of the
// editor's size with an empty QPlainTextEdit in it.
#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/window_settings.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QPlainTextEdit(&window));
    window.resize(window_settings::kClientWidth, window_settings::kClientHeight);
    window.show();
    return QApplication::exec();
}
