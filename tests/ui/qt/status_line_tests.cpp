// The status line under the editor, the font size keys, and what the window
// keeps for the next start, under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>

#include "config/platform.h"
#include "ui/qt/status_line.h"
#include "window_fixture.h"

namespace {

using namespace window_cases;

// The window of the shared steps (tests/ui/window_cases.h), in-process.
class QtStatusWindow {
  public:
    QtStatusWindow() {
        ConfigPath.clear();
        form_.show();
        form_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form_));
    }

    void Load(const std::filesystem::path& file) {
        driver_.dialogAnswers = {ToQString(file)};
        QTest::mouseClick(form_.bLoad, Qt::LeftButton);
        EXPECT_TRUE(driver_.dialogAnswers.empty()) << "the open dialog did not come up";
    }
    void GoToTheEnd() { QTest::keyClick(form_.Memo1, Qt::Key_End, Qt::ControlModifier); }
    void Type(std::u16string_view text) { QTest::keyClicks(form_.Memo1, ToQString(text)); }
    void Undo() { QTest::keyClick(form_.Memo1, Qt::Key_Z, Qt::ControlModifier); }
    void ClickSave() { QTest::mouseClick(form_.bSave, Qt::LeftButton); }
    void Drop(const std::filesystem::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(ToQString(file))});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form_.Memo1->viewport(), &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.Memo1->viewport(), &drop);
        // The drop loads once it has returned.
        QApplication::processEvents();
    }
    // The two texts as the labels draw them; a drop loads from a queued
    // call.
    std::u16string StatusText(std::u16string_view expected) const {
        const auto shown = [this] {
            return (form_.StatusLine1->FileLabel()->text() + QStringLiteral("  |  ") +
                    form_.StatusLine1->StateLabel()->text())
                .toStdU16String();
        };
        static_cast<void>(QTest::qWaitFor([&] { return shown() == expected; }, 2000));
        return shown();
    }

  private:
    TSysCfgForm form_{[] { return false; }};
    ModalDriver driver_;
};

TEST(StatusLineTest, NamesTheFileAndSaysWhetherTheTextDiffersWhereTheCursorIsAndReadOnly) {
    RunStatusSteps<QtStatusWindow>();
}

// A path too long for the line loses folders from its middle; its whole is
// the label's tip.
TEST_F(EditorWindowTest, ALongPathIsCutInTheMiddle) {
    const std::filesystem::path inside =
        std::filesystem::path(std::string(120, 'd')) / std::string(120, 'e') / "system.cfg";
    std::filesystem::create_directories(folder.path() / inside.parent_path());
    const std::filesystem::path deep = folder.Write(inside, kStoredFile);
    ClickLoad(deep);
    const QString shown = form.StatusLine1->FileLabel()->text();
    EXPECT_TRUE(shown.startsWith(ToQString(folder.path()).left(4))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("system.cfg"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(form.StatusLine1->FileLabel()->toolTip(), ToQString(deep));
}

// While a save waits for the administrator's password in the system's
// window, the line says so instead of the file, and names the file again
// after.
TEST_F(EditorWindowTest, WhileASaveWaitsForThePasswordTheLineSaysSo) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    QString during;
    platform::RunBlockingStep([&] {
        // The step runs off the window's thread; the line is read on it.
        QMetaObject::invokeMethod(
            &form, [&] { during = form.StatusLine1->FileLabel()->text(); },
            Qt::BlockingQueuedConnection);
    });
    EXPECT_EQ(during, Shown(program_texts::kWaitingForPassword));
    EXPECT_EQ(form.StatusLine1->FileLabel()->text(), ToQString(path));
}

// Ctrl+plus and Ctrl+minus step through the sizes, with or without the Shift
// that "+" needs on many keyboards, and from the number pad; Ctrl+0 goes
// back to 8 points. None of them types into the editor.
TEST_F(EditorWindowTest, CtrlPlusMinusAndZeroSizeTheEditorsFont) {
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int points;
    };
    const Step steps[] = {
        {"Ctrl+plus", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 9},
        {"Ctrl+=, the same key without Shift", Qt::Key_Equal, Qt::ControlModifier, 10},
        {"Ctrl+plus of the number pad", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 11},
        {"Ctrl+minus", Qt::Key_Minus, Qt::ControlModifier, 10},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 8},
        {"Ctrl+minus from 8", Qt::Key_Minus, Qt::ControlModifier, 7},
        {"to the smallest", Qt::Key_Minus, Qt::ControlModifier, 6},
        {"no smaller than the smallest", Qt::Key_Minus, Qt::ControlModifier, 6},
        {"plus without Ctrl is text", Qt::Key_Plus, Qt::ShiftModifier, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(form.Memo1, step.key, step.modifiers);
        EXPECT_EQ(form.Memo1->font().pointSize(), step.points);
    }
    EXPECT_EQ(EditorText(), QStringLiteral("+"));
    SetEditorText(QString());
}

// The window's size and place and the font size come back at the next start;
// the first start has the described size (EditorWindowTest's layout cases).
TEST(KeptWindowTest, TheNextStartHasTheSizePlaceAndFontSizeOfTheLast) {
    QRect kept;
    {
        TSysCfgForm form([] { return false; });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setGeometry(QRect(form.geometry().topLeft() + QPoint(10, 20), QSize(700, 400)));
        QTest::keyClick(form.Memo1, Qt::Key_Plus, Qt::ControlModifier);
        kept = form.geometry();
        ASSERT_TRUE(form.close());
    }
    TSysCfgForm form([] { return false; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.geometry(), kept);
    EXPECT_EQ(form.Memo1->font().pointSize(), 9);
}

}  // namespace
