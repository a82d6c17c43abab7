// The real main window under the offscreen platform, shown and active, with
// the driver that answers its boxes and dialogs, and real files in a fresh
// folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string_view>

#include "config/config_file.h"
#include "modal_driver.h"
#include "tests/support/test_files.h"
#include "tests/ui/window_cases.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/qt_settings.h"
#include "ui/qt/sysEditor.h"

inline QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The test program's own file name gives every box its caption.
inline const QString kTitle = QStringLiteral("syscfg-window-tests");
inline const QString kNotFound = Shown(program_texts::kFileNotFound);
inline const QString kReadFailed = Shown(program_texts::kReadError);
inline const QString kSaved = Shown(program_texts::kFileSaved);
inline QByteArray ToBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline QByteArray ReadBytes(const std::filesystem::path& path) {
    return ToBytes(TestFolder::Read(path));
}

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigPath.clear();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Clicks Load and confirms `answer` in the open dialog, or cancels it.
    void ClickLoad(const std::optional<std::filesystem::path>& answer) {
        driver.dialogAnswers.push_back(answer ? std::optional(ToQString(*answer)) : std::nullopt);
        QTest::mouseClick(form.bLoad, Qt::LeftButton);
        EXPECT_TRUE(driver.dialogAnswers.empty()) << "the open dialog did not come up";
    }
    void ClickSave() { QTest::mouseClick(form.bSave, Qt::LeftButton); }

    QString EditorText() const { return form.Memo1->toPlainText(); }
    void SetEditorText(const QString& text) { form.Memo1->setPlainText(text); }

    // A window manager gives the focus back once a dialog is gone; the
    // offscreen platform leaves that to the test.
    void Reactivate() {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    TestFolder folder;
    bool clientRunning = false;
    TSysCfgForm form{[this] { return clientRunning; }};
    ModalDriver driver;
};
