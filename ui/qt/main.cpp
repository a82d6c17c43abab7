#include <QApplication>

#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    SetUpApplication(application);

    TSysCfgForm form;
    SysCfgForm = &form;
    form.show();
    const int exitCode = QApplication::exec();
    SysCfgForm = nullptr;
    return exitCode;
}
