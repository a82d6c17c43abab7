// The user's Save and Load through the real window on Qt's offscreen
// platform:
//   Save: the Save button's handler, from the editor's text to durable bytes
//         in a real file, against one write and fsync of the same bytes;
//   Load: the Load command once the open dialog is confirmed, until the
//         window has painted, against setPlainText of the same text into a
//         bare QPlainTextEdit, painted too;
//   peak memory: the window and the bare editor, each holding 32 MiB of
//         text, in separate processes (syscfg-bench-memory-probe).
// save-parts splits the Save into its steps, to show where its time goes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/paired.h"
#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/sysEditor.h"

namespace {

using bench::kKiB;
using bench::kMiB;

std::u16string lastNotice;

// The window's own view, with the open dialog answered at once as if the user
// had confirmed `path`: the Load command then runs as the user's does.
class ConfirmedOpenDialog : public EditorView {
  public:
    ConfirmedOpenDialog(TSysCfgForm& form, std::u16string path)
        : window_(form), path_(std::move(path)) {}

    ConfigLines EditorLines() const override { return window_.EditorLines(); }
    void SetEditorLines(const ConfigLines& lines) override { window_.SetEditorLines(lines); }
    void EnableSave() override { window_.EnableSave(); }
    std::optional<std::u16string> RunOpenDialog(std::u16string_view) override { return path_; }
    // A question would wait for a person; the benchmarks' saves raise none,
    // and one that did would go on as Yes would.
    bool AskYesNo(std::u16string_view) override { return true; }
    SaveChoice AskSaveDiscardCancel(std::u16string_view) override { return SaveChoice::Discard; }
    bool AskDiscardCancel(std::u16string_view) override { return true; }

  private:
    EditorView& window_;
    std::u16string path_;
};

bool NoClient() {
    return false;
}

void ProcessEvents() {
    QCoreApplication::processEvents();
}

// What a Save needs at the least to make the bytes durable: one write and one
// fsync of a file in the same folder.
void WriteAndSync(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = written > 0;
        if (ok) done += static_cast<std::size_t>(written);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

// One sample file in a fresh folder, loaded into the real window, and a bare
// editor of the same size beside it; both shown. Checked once: the Load gives
// the text, and a Save gives the file's bytes back.
struct Fixture {
    explicit Fixture(std::size_t size) : Fixture(bench::SampleConfigText(size)) {}
    explicit Fixture(const std::string& text)
        : file(folder.path() / "system.cfg"),
          floorFile(folder.path() / "floor.cfg"),
          stored(StoredBytes(text)),
          editorText(
              QString::fromLatin1(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))),
          form(NoClient),
          dialog(form, file.u16string()),
          commands(dialog, NoClient) {
        bench::WriteFile(file, stored);
        form.show();
        // The one setting of the window's editor that changes the work of a
        // setPlainText: without wrapping, a line is one line of layout.
        bare.setLineWrapMode(QPlainTextEdit::NoWrap);
        bare.resize(form.Memo1->size());
        bare.show();
        ProcessEvents();

        // The window's own commands load the file, so that its Save knows it
        // and asks nothing; the Load benchmark runs a second set of commands
        // on the same window, whose questions answer themselves.
        form.OpenFiles({QString::fromStdU16String(file.u16string())});
        ProcessEvents();
        if (form.Memo1->toPlainText() != editorText)
            throw std::runtime_error("the window does not show the sample after Load");
        Save();
        if (bench::ReadFile(file) != stored)
            throw std::runtime_error("Save does not give the sample's bytes back");
    }

    // The Save button's handler, checked by its closing notice.
    void Save() {
        lastNotice.clear();
        form.bSaveClick(form.bSave);
        if (lastNotice != kSavedNotice)
            throw std::runtime_error("Save said: " + ToUtf8(lastNotice));
    }

    TestFolder folder{bench::FilesFolder()};
    std::filesystem::path file;
    std::filesystem::path floorFile;
    std::string stored;
    QString editorText;
    TSysCfgForm form;
    QPlainTextEdit bare;
    ConfirmedOpenDialog dialog;
    ConfigCommands commands;
};

// Owned by main, so that every window goes before the application does.
std::map<std::size_t, std::unique_ptr<Fixture>>* fixtures = nullptr;

Fixture& FixtureOf(std::size_t size) {
    auto& fixture = (*fixtures)[size];
    if (!fixture) fixture = std::make_unique<Fixture>(size);
    ConfigPath = fixture->file.u16string();
    return *fixture;
}

void Save(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        Fixture& fixture = FixtureOf(size);
        bench::Paired paired;
        for (auto _ : state) {
            lastNotice.clear();
            state.SetIterationTime(
                paired.Run([&] { fixture.form.bSaveClick(fixture.form.bSave); },
                           [&] { WriteAndSync(fixture.floorFile, fixture.stored); }));
            if (lastNotice != kSavedNotice)
                throw std::runtime_error("Save said: " + ToUtf8(lastNotice));
        }
        paired.Report(state);
        state.SetLabel(bench::FileSystemName(fixture.folder.path()));
    });
}

// The Save's steps one by one, each timed on its own: reading the editor's
// lines, encoding them, and WriteConfigFile (which encodes them again and
// writes), beside the same floor as Save.
void SaveParts(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        Fixture& fixture = FixtureOf(size);
        EditorView& view = fixture.form;
        double editorLines = 0;
        double encode = 0;
        double write = 0;
        double floor = 0;
        for (auto _ : state) {
            ConfigLines lines;
            const double read =
                bench::Seconds([&] { lines = ConfigLinesFromEditor(view.EditorLines()); });
            encode += bench::Seconds([&] { return EncodeConfigLines(lines); });
            bool written = false;
            const double save = bench::Seconds([&] { written = WriteConfigFile(lines); });
            if (!written) throw std::runtime_error("WriteConfigFile failed");
            floor += bench::Seconds([&] { WriteAndSync(fixture.floorFile, fixture.stored); });
            editorLines += read;
            write += save;
            state.SetIterationTime(read + save);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["editor_lines"] = editorLines / n;
        state.counters["encode"] = encode / n;
        state.counters["write_config_file"] = write / n;
        state.counters["floor"] = floor / n;
    });
}

void Load(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        Fixture& fixture = FixtureOf(size);
        bench::Paired paired;
        for (auto _ : state) {
            // Both start empty, as the window does before the first Load.
            fixture.form.Memo1->clear();
            fixture.bare.clear();
            ProcessEvents();
            state.SetIterationTime(paired.Run(
                [&] {
                    fixture.commands.Load();
                    ProcessEvents();
                },
                [&] {
                    fixture.bare.setPlainText(fixture.editorText);
                    ProcessEvents();
                }));
        }
        paired.Report(state);
    });
}

// The peak resident memory of the probe in `mode`, in bytes, as it reports
// it once it holds the text.
double PeakMemoryOf(const char* mode, const std::filesystem::path& file,
                    const std::filesystem::path& report) {
    const pid_t pid =
        bench::StartProgram({SYSCFG_BENCH_MEMORY_PROBE, mode, file.string()}, report.string());
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the memory probe failed in mode ") + mode);
    return std::stod(bench::ReadFile(report));
}

void PeakMemory(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        static TestFolder folder{bench::FilesFolder()};
        const std::filesystem::path file =
            folder.path() / ("system-" + std::to_string(size) + ".cfg");
        if (!std::filesystem::exists(file))
            bench::WriteFile(file, StoredBytes(bench::SampleConfigText(size)));
        const std::filesystem::path report = folder.path() / "peak";
        bench::Paired paired;
        for (auto _ : state) {
            const bench::Clock::time_point start = bench::Clock::now();
            const bool oursFirst = paired.OursFirst();
            double floor = oursFirst ? 0 : PeakMemoryOf("bare", file, report);
            const double ours = PeakMemoryOf("window", file, report);
            if (oursFirst) floor = PeakMemoryOf("bare", file, report);
            paired.Add(ours, floor);
            state.SetIterationTime(bench::SecondsSince(start));
        }
        paired.Report(state);
    });
}

void Register(const std::string& name, std::size_t size,
              void (*benchmark)(benchmark::State&, std::size_t)) {
    benchmark::RegisterBenchmark(
        (name + "/" + bench::SizeName(size)).c_str(),
        [size, benchmark](benchmark::State& state) { benchmark(state, size); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The figures are defined on the offscreen platform: no display's speed
    // or load enters them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetNoticePresenter([](std::u16string_view text) { lastNotice = text; });

    // The memory probes measure the program as it runs for its users: with
    // the allocator's default settings, whatever bench/run chose for the
    // timings here.
    ::unsetenv("GLIBC_TUNABLES");

    std::map<std::size_t, std::unique_ptr<Fixture>> windows;
    fixtures = &windows;
    const std::size_t sizes[] = {64 * kKiB, kMiB, 16 * kMiB};
    for (const std::size_t size : sizes) Register("window/save", size, Save);
    for (const std::size_t size : sizes) Register("window/load", size, Load);
    for (const std::size_t size : sizes) Register("window/save-parts", size, SaveParts);
    // 32 MiB of text in the editor: a file of 16 MiB, the largest a Load takes.
    benchmark::RegisterBenchmark("window/peak-memory/32 MiB",
                                 [](benchmark::State& state) { PeakMemory(state, 16 * kMiB); })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures = nullptr;
    windows.clear();
    SetNoticePresenter(nullptr);
    return 0;
}
