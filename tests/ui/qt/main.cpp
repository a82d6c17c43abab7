// The window tests' program: one Qt application for all of them, set up as
// the editor sets up its own.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/message_boxes.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    SetUpApplication(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
