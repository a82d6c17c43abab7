// The started program's command line: what it answers before any window
// opens.
#include <gtest/gtest.h>

#include <QProcess>

#include "window_fixture.h"

namespace {

using namespace window_cases;

// What Qt itself writes on the error stream (a warning about the session,
// say) is marked so, and left out: the rest is the program's own.
constexpr const char* kQtMark = "[qt] ";

QByteArray WithoutQtsLines(const QByteArray& errors) {
    QByteArray own;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.startsWith(kQtMark)) own += line + '\n';
    }
    own.chop(1);
    return own;
}

// The real program answers --help and --version on its standard output and
// refuses an option that it does not know, before it looks for a display.
TEST(StartedProgramTest, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    for (const StartedProgramCase& c : kStartedProgramCases) {
        SCOPED_TRACE(c.name);
        // Each row on its own: a fatal failure ends that row alone.
        [&] {
            QStringList arguments;
            for (const std::u16string_view argument : c.arguments)
                arguments.append(ToQString(argument));
            QProcess program;
            // No display is needed for any of these.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            if (c.exitCode != 0) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen");
            environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                               QString::fromLatin1(kQtMark) + QStringLiteral("%{message}"));
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM), arguments);
            ASSERT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), c.exitCode);
            EXPECT_EQ(program.readAllStandardOutput(), ToBytes(c.output));
            EXPECT_EQ(WithoutQtsLines(program.readAllStandardError()).toStdString(), c.errors);
        }();
    }
}

}  // namespace
