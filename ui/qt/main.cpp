#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "ui/command_line.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"

namespace {

std::vector<std::u16string> ArgumentsOf(int argc, char* argv[]) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdU16String());
    return arguments;
}

std::u16string ProgramName(const char* argv0) {
    return QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdU16String();
}

void Print(std::u16string_view text, OutputStream stream) {
    std::fputs(ToUtf8(text).c_str(), stream == OutputStream::Output ? stdout : stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version answer before Qt looks for a display.
    const std::u16string program = ProgramName(argc > 0 ? argv[0] : "syscfg-editor");
    if (const std::optional<int> exitCode =
            AnswerHelpOrVersion(ParseCommandLine(ArgumentsOf(argc, argv)), program, Print))
        return *exitCode;

    QApplication application(argc, argv);
    SetUpApplication(application);
    // Qt has taken its own options (-platform, -style, ...) out of argv.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));
    if (const std::optional<int> exitCode = AnswerCommandLine(line, program, Print))
        return *exitCode;

    TSysCfgForm form;
    SysCfgForm = &form;
    form.show();
    QStringList files;
    for (const std::u16string& file : line.files) files.append(QString::fromStdU16String(file));
    // Once the window is up, so that what the load shows stands over it.
    QTimer::singleShot(0, &form, [&form, files] { form.OpenFiles(files); });
    const int exitCode = QApplication::exec();
    SysCfgForm = nullptr;
    return exitCode;
}
