// The started program's command line: what it answers before any window
// opens.
#include <gtest/gtest.h>

#include <QProcess>

#include "window_fixture.h"

namespace {

using namespace window_cases;

// The real program answers --help and --version on its standard output and
// refuses an option that it does not know in one line, before it looks for a
// display: with none to find, and Qt told of no platform, Qt would abort.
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
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_EQ(program.readAllStandardOutput(), ToBytes(c.output));
        EXPECT_EQ(program.readAllStandardError(), ToBytes(c.errors));
    }
}

}  // namespace

namespace {

// Qt's own options are understood before Qt starts, and still reach it: a
// platform that does not exist is Qt's to refuse, in its own words.
TEST(StartedProgramTest, HandsQtItsOwnOptions) {
    for (const char* option : {"-platform", "--platform"}) {
        SCOPED_TRACE(option);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM),
                      {QString::fromLatin1(option), QStringLiteral("no-such-platform")});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_NE(program.exitCode(), 0);
        const QByteArray error = program.readAllStandardError();
        EXPECT_TRUE(error.contains("\"no-such-platform\"")) << error.toStdString();
    }
}

}  // namespace
