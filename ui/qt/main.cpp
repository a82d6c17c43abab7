#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client_detection.h"
#include "config/config_file.h"
#include "ui/command_line.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"
#include "ui/script_commands.h"

namespace {

// The options that Qt takes from the command line itself (QGuiApplication,
// QApplication and the xcb platform), so that the line can be understood
// whole before Qt is started, and they reach Qt for the window.
using Value = ToolkitOption::Value;
constexpr ToolkitOption kQtOptions[] = {
    {u"platform", Value::kNext},
    {u"platformpluginpath", Value::kNext},
    {u"platformtheme", Value::kNext},
    {u"plugin", Value::kNext},
    {u"qwindowgeometry", Value::kNext},
    {u"geometry", Value::kNext},
    {u"qwindowtitle", Value::kNext},
    {u"title", Value::kNext},
    {u"qwindowicon", Value::kNext},
    {u"icon", Value::kNext},
    {u"session", Value::kNext},
    {u"display", Value::kNext},
    {u"name", Value::kNext},
    {u"visual", Value::kNext},
    {u"style", Value::kNextOrJoined},
    {u"stylesheet", Value::kNextOrJoined},
    {u"qmljsdebugger", Value::kJoined},
    {u"reverse"},
    {u"widgetcount"},
    {u"testability"},
    {u"nograb"},
    {u"dograb"},
    {u"qdevel"},
    {u"qdebug"},
};

// A file's name is its bytes, which need not be UTF-8: each byte that is not
// comes through as itself (FromUtf8), where QString would make U+FFFD of it
// and name another file.
std::vector<std::u16string> ArgumentsOf(int argc, char* argv[]) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
    return arguments;
}

std::u16string ProgramName(const char* argv0) {
    return QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdU16String();
}

void Print(std::u16string_view text, OutputStream stream) {
    std::fputs(ToUtf8(text).c_str(), stream == OutputStream::Output ? stdout : stderr);
}

// The command line that Qt is given: the program's name and Qt's own
// options, so that no file name is ever taken for one of them. Kept for as
// long as the application lives, as Qt asks.
class QtArguments {
  public:
    QtArguments(const char* program, const std::vector<std::u16string>& options) {
        words_.emplace_back(program);
        for (const std::u16string& option : options) words_.push_back(ToUtf8(option));
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(words_.size());
    }

    int& count() { return count_; }
    char** values() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    // The whole line is understood before Qt looks for a display: every
    // answer but the window needs none.
    const char* started = argc > 0 ? argv[0] : "syscfg-editor";
    const std::u16string program = ProgramName(started);
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv), kQtOptions);
    if (IsScriptCommand(line.action)) {
        const std::unique_ptr<ScriptStreams> streams = StandardScriptStreams();
        return RunScriptCommand(line, program, Print, *streams, IsClientRunning);
    }
    if (const std::optional<int> exitCode = AnswerCommandLine(line, program, Print))
        return *exitCode;

    QtArguments qtArguments(started, line.toolkitArguments);
    QApplication application(qtArguments.count(), qtArguments.values());
    SetUpApplication(application);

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
