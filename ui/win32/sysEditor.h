// The main window: a gradient bar with the Load and Save buttons above the
// editor that holds the decoded configuration text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/commands.h"
#include "ui/win32/edit_history.h"
#include "ui/win32/find_dialog.h"
#include "ui/win32/glass_button.h"
#include "ui/win32/header_margin_mark.h"
#include "ui/win32/open_dialog.h"
#include "ui/win32/status_line.h"
#include "ui/win32/vista_panel.h"
#include "ui/win32/win32_settings.h"
#include "ui/win32/window_owner.h"
#include "ui/window_shell.h"

// The state of Shift, Ctrl, Alt and the mouse buttons when a key goes down.
enum ShiftStateFlag : unsigned {
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
};
using TShiftState = unsigned;

// The window is the view of its own commands, as the Qt window is.
class TSysCfgForm : public BoxQuestionsView {
  public:
    // `isClientRunning` tells the Load command whether the game runs.
    explicit TSysCfgForm(ConfigCommands::ClientProbe isClientRunning);
    TSysCfgForm();
    ~TSysCfgForm() override;
    TSysCfgForm(const TSysCfgForm&) = delete;
    TSysCfgForm& operator=(const TSysCfgForm&) = delete;

    // The window classes of the form and its bar and buttons.
    static void RegisterWindowClasses(HINSTANCE instance);

    HWND Handle() const { return handle_; }
    // Shows the window as the program was asked to: maximized or minimized
    // when it was started so, else at its own size.
    void Show(int showCommand);
    // Closes the window, which ends the program, once the question about
    // unsaved edits lets it.
    void Close();

    // Opens the files named on the command line as soon as the message loop
    // runs, once the window is up, as if each name had been confirmed in the
    // open dialog: relative names are taken from the current folder.
    void OpenFilesWhenShown(std::vector<std::u16string> names);
    // Opens the files dropped on the window or named on the command line.
    void OpenFiles(const std::vector<std::u16string>& names);

    // Run by the message loop for every message before it is dispatched: the
    // form sees each key pressed in it before the focused control does. True
    // when the message is done with and must not be dispatched.
    bool PreviewMessage(const MSG& message);

    HWND Memo1 = nullptr;
    TrkVistaPanel vpnlTop;
    TrkGlassButton bSave;
    TrkGlassButton bLoad;
    TOpenDialog OpenDialog1;
    // Up from Ctrl+F until the user closes it.
    TFindDialog FindDialog1;
    // The loaded file and the state of the text, under the editor.
    TStatusLine StatusLine1;

    void FormKeyDown(HWND Sender, WORD& Key, TShiftState Shift);
    void bLoadClick(HWND Sender);
    void bSaveClick(HWND Sender);
    // Ctrl+F: the find dialog, offering the text last looked for.
    void OpenFind();
    // F3, and "Find Next" in the dialog: selects the next occurrence and
    // scrolls to it, or says that there is none below (the next try wraps).
    void FindNext();
    // Ctrl+H and the editor's context menu, once a file is loaded: the
    // History dialog on the loaded file.
    void OpenHistory();

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildBar();
    void BuildTips();
    void BuildEditor();
    // The editor's context menu: the control's own commands, then History.
    void ShowEditorMenu(LPARAM place);
    static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    // Moves the find dialog clear of the text selected in the editor, which
    // it must not hide.
    void KeepSelectionInSight();
    // Makes the fonts, the bar, the buttons and the mark of the first lines
    // the size that `dpi` dots per inch give them, and lays them out anew.
    void ApplyDpi(int dpi);
    void Layout(int width, int height);
    // The editor's font at the shell's size and the window's dots per inch.
    void ApplyFont();
    // Opens at the size and place of the last run, where one was kept;
    // true when it did.
    bool PlaceAsKept();
    void KeepPlace();
    void ShowStatus();
    void NoteCursor();
    void RunWhileDrawing(const std::function<void()>& step);

    // The editor's text as the control holds it, lines ending in CR LF.
    std::u16string MemoText() const;
    ConfigLines EditorLines() const override;
    void SetEditorLines(const ConfigLines& lines) override;
    void EnableSave() override;
    void FileStateChanged() override;
    std::optional<std::u16string> RunOpenDialog(std::u16string_view name) override;

    friend TSysCfgForm* window_owner::OwnerOf<TSysCfgForm>(HWND, UINT, LPARAM);
    HWND handle_ = nullptr;
    HFONT editorFont_ = nullptr;
    // The dots per inch of the monitor the window is on.
    int dpi_ = kDesignDpi;
    // The buttons' tooltips.
    HWND tips_ = nullptr;
    HeaderMarginMark headerMark_;
    EditHistory history_;
    WindowShell shell_;
    // The names of the command line, until the message loop opens them.
    std::vector<std::u16string> namesAtStart_;
    // Opens maximized, as at the end of the last run.
    bool keptMaximized_ = false;
};

// The program's one main window, made at start-up.
extern TSysCfgForm* SysCfgForm;
