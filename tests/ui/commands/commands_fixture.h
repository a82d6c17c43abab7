// The commands and the shell around them on a scripted view, with real files
// in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripted_view.h"
#include "tests/support/program_texts.h"
#include "tests/support/test_files.h"
#include "ui/commands.h"
#include "ui/window_shell.h"

class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { ConfigPath.clear(); }

    // Runs Load with `path` confirmed in the open dialog.
    void Load(const std::filesystem::path& path) {
        view.dialogAnswers.push_back(path.u16string());
        commands.Load();
        EXPECT_TRUE(view.dialogAnswers.empty()) << "the open dialog did not come up";
    }
    // Sets up the next case of a table: writes `file` as system.cfg and loads
    // it, letting go of whatever edits the last case left in the editor;
    // then types `editor` and scripts `answer`, if any. Forgets what was
    // shown so far. The file's path.
    std::filesystem::path LoadAndEdit(std::string_view file, std::u16string_view editor,
                                      std::optional<std::u16string_view> answer = {}) {
        const std::filesystem::path path = folder.Write("system.cfg", file);
        view.standingAnswer = kDiscardAnswer;
        Load(path);
        view.standingAnswer.reset();
        view.shown.clear();
        view.SetEditorText(editor);
        if (answer) view.answers.push_back(*answer);
        return path;
    }

    TestFolder folder;
    ScriptedView view;
    bool clientRunning = false;
    // Whether the window closed at its last request to close.
    bool windowClosed = false;
    // The window's find and history actions, as the keys ran them.
    std::vector<KeyCommand> findActions;
    // The font sizes the window was told to draw in, in order.
    std::vector<int> fontSizes;
    WindowShell shell{view,
                      [this] { return clientRunning; },
                      {[this] { windowClosed = shell.MayClose(); },
                       [this] { findActions.push_back(KeyCommand::Find); },
                       [this] { findActions.push_back(KeyCommand::FindNext); },
                       [this](int points) { fontSizes.push_back(points); },
                       [this] { findActions.push_back(KeyCommand::History); }}};
    ConfigCommands& commands = shell.Commands();
};

// A fresh view, and the shell of a window on it with `path` loaded.
template <typename View = ScriptedView>
struct LoadedWindow {
    explicit LoadedWindow(const std::filesystem::path& path) {
        ConfigPath.clear();
        view.dialogAnswers = {path.u16string()};
        shell.Commands().Load();
    }

    View view;
    WindowShell shell{view, [] { return false; }, {[] {}, [] {}, [] {}, [](int) {}, [] {}}};
};
