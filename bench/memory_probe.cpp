// One process for one side of the peak-memory figure:
//
//   syscfg-bench-memory-probe window FILE   the real window, filled as Load fills it
//   syscfg-bench-memory-probe bare FILE     a bare QPlainTextEdit given the same text
//
// The window side loads the file with the window's own Load command, which
// keeps what its questions before a save need (the lines and the bytes it
// loaded). The figure is taken with the largest file that a Load accepts,
// 16 MiB, which is 32 MiB of text in the editor. Both sides paint once and
// check that the editor holds the whole text; then the probe prints its peak
// resident memory in bytes and exits with code 0.
//
// The peak is the process's own high-water mark (VmHWM). The kernel's
// account that wait4 gives a parent would not do: a program started from a
// large one inherits that one's size at the fork as its starting peak.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/qt/sysEditor.h"
#include "ui/window_settings.h"

namespace {

// Characters that the editor's document holds for the file: every CR LF is
// one break, and the document counts a paragraph separator at its end.
int ExpectedCharacterCount(const std::string& stored) {
    std::size_t crs = 0;
    for (const char byte : stored) crs += byte == '\r';
    return static_cast<int>(stored.size() - crs + 1);
}

// Each returns the number of characters it expects the editor to hold.
int FillWindow(TSysCfgForm& form, const std::string& path) {
    form.OpenFiles({QString::fromStdString(path)});
    return ExpectedCharacterCount(bench::ReadFile(path));
}

int FillBare(QPlainTextEdit& editor, const std::string& path) {
    QString text;
    int expected = 0;
    {
        std::string bytes = bench::ReadFile(path);
        expected = ExpectedCharacterCount(bytes);
        FlipStoredBytes(bytes);
        text = QString::fromLatin1(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor.setPlainText(text);
    return expected;
}

// The line "VmHWM:  123 kB" of /proc/self/status, in bytes; 0 without it.
long long PeakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    long long kibibytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kibibytes) == 1) break;
    }
    std::fclose(status);
    return kibibytes * 1024;
}

bool Holds(const QPlainTextEdit& editor, int expected) {
    QCoreApplication::processEvents();
    const int held = editor.document()->characterCount();
    if (held == expected) return true;
    std::fprintf(stderr, "the editor holds %d characters, not %d\n", held, expected);
    return false;
}

int RunWindow(const std::string& path) {
    TSysCfgForm form([] { return false; });
    form.show();
    QCoreApplication::processEvents();
    const int expected = FillWindow(form, path);
    return Holds(*form.Memo1, expected) ? 0 : 1;
}

int RunBare(const std::string& path) {
    QPlainTextEdit editor;
    // The one setting of the window's editor that changes what holding the
    // text costs: without wrapping, a line is one line of layout.
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(window_settings::kClientWidth,
                  window_settings::kClientHeight - window_settings::kBarHeight);
    editor.show();
    QCoreApplication::processEvents();
    const int expected = FillBare(editor, path);
    return Holds(editor, expected) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "window" && mode != "bare") {
        std::fprintf(stderr, "usage: %s window|bare FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[2];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int result = mode == "window" ? RunWindow(path) : RunBare(path);
    if (result != 0) return result;
    const long long peak = PeakResidentBytes();
    if (peak == 0) {
        std::fprintf(stderr, "no VmHWM in /proc/self/status\n");
        return 1;
    }
    std::printf("%lld\n", peak);
    return 0;
}
