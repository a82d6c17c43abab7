// The started program's command line: what it answers before any window
// opens.
#include <gtest/gtest.h>

#include <QProcess>

#include "window_fixture.h"

namespace {

using namespace window_cases;

// The real program answers --help and --version on its standard output and
// refuses an option that it does not know, before it looks for a display.
TEST(StartedProgramTest, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    for (const StartedProgramCase& c : kStartedProgramCases) {
        SCOPED_TRACE(c.name);
        QStringList arguments;
        for (const std::u16string_view argument : c.arguments)
            arguments.append(ToQString(argument));
        QProcess program;
        // No display is needed for any of these.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.exitCode != 0) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_EQ(program.readAllStandardOutput(), ToBytes(c.output));
        const QByteArray error = program.readAllStandardError();
        EXPECT_TRUE(error.endsWith(ToBytes(c.errors))) << error.toStdString();
    }
}

}  // namespace
