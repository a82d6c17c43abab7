// The Load command's open dialog under the offscreen platform: how it is set
// up, and the name it offers.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <filesystem>

#include "window_fixture.h"

namespace {

using window_cases::kStoredFile;

TEST_F(EditorWindowTest, OpenDialogListsEveryFileAndAcceptsNamesThatDoNotExist) {
    // The window starts without it; the first Load makes it.
    EXPECT_EQ(form.OpenDialog1, nullptr);
    ClickLoad(std::nullopt);
    ASSERT_NE(form.OpenDialog1, nullptr);
    QFileDialog& dialog = *form.OpenDialog1;
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog.nameFilters().isEmpty() ||
                dialog.nameFilters() == QStringList{QFileDialog::tr("All Files (*)")});
    EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog.parentWidget(), &form);
}

// The name box holds the name last confirmed; confirming a name that does
// not exist is the reader's to refuse.
TEST_F(EditorWindowTest, OpenDialogOffersTheLastConfirmedNameInItsNameBox) {
    const std::filesystem::path first = folder.Write("first.cfg", kStoredFile);
    const std::filesystem::path absent = folder.Path("absent.cfg");

    ClickLoad(first);
    ClickLoad(absent);
    ClickLoad(std::nullopt);

    ASSERT_EQ(driver.offeredNames.size(), 3);
    EXPECT_EQ(driver.offeredNames[1], ToQString(first));
    EXPECT_EQ(driver.offeredNames[2], ToQString(absent));
    EXPECT_EQ(driver.Texts(), QStringList({kNotFound, kReadFailed}));
}

}  // namespace
