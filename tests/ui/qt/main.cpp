// The window tests' program: one Qt application for all of them, set up as
// the editor sets up its own, run as the unprivileged user (a save over a
// file marked read-only must fail where the mark is not lifted), each test's
// windows opening as at a first start.
#include <gtest/gtest.h>

#include <QApplication>

#include "fresh_kept_window.h"
#include "ui/qt/message_boxes.h"
#include "unprivileged_user.h"

int main(int argc, char* argv[]) {
    const UnprivilegedUser user;
    InstallFreshKeptWindow();
    QApplication application(argc, argv);
    SetUpApplication(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
