// syscfg-editor-window: the Qt window, which the command-line program
// syscfg-editor starts in its own place for a line that asks for a window.
#include <QApplication>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "cli/start.h"
#include "config/config_file.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"

namespace {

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
    // Started on its own, it answers the line as syscfg-editor does.
    CommandLine line;
    if (const std::optional<int> exitCode = RunCommandLine(argc, argv, line)) return *exitCode;

    const char* started = argc > 0 ? argv[0] : "syscfg-editor";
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
