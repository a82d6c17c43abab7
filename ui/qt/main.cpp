#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/commands.h"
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

void Print(std::FILE* stream, const std::u16string& text) {
    std::fputs(ToUtf8(text).c_str(), stream);
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version answer before Qt looks for a display.
    const std::u16string program = ProgramName(argc > 0 ? argv[0] : "syscfg-editor");
    if (const CommandLine early = ParseCommandLine(ArgumentsOf(argc, argv));
        early.action == CommandLine::Action::ShowHelp ||
        early.action == CommandLine::Action::ShowVersion) {
        Print(stdout, early.action == CommandLine::Action::ShowHelp ? HelpText(program)
                                                                    : VersionText(program));
        return 0;
    }

    QApplication application(argc, argv);
    SetUpApplication(application);
    // Qt has taken its own options (-platform, -style, ...) out of argv.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));
    if (line.action == CommandLine::Action::Refuse) {
        Print(stderr, CommandLineErrorText(program, line));
        return kCommandLineErrorExitCode;
    }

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
