// The main window: a gradient bar with the Load and Save buttons above the
// editor that holds the decoded configuration text.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/commands.h"
#include "ui/window_shell.h"

class QFileDialog;
class THistoryDialog;
class QVBoxLayout;
class TFindBar;
class TStatusLine;
class QSessionManager;
class QPlainTextEdit;
class TrkGlassButton;
class TrkVistaPanel;

// The window is the view of its own commands; the benchmarks time the same
// calls through it.
class TSysCfgForm : public QWidget, public BoxQuestionsView {
    Q_OBJECT

  public:
    // `isClientRunning` tells the Load command whether the game runs.
    explicit TSysCfgForm(ConfigCommands::ClientProbe isClientRunning, QWidget* parent = nullptr);
    TSysCfgForm();
    ~TSysCfgForm() override;

    QPlainTextEdit* Memo1;
    TrkVistaPanel* vpnlTop;
    TrkGlassButton* bSave;
    TrkGlassButton* bLoad;
    // Made by the first Load.
    QFileDialog* OpenDialog1 = nullptr;
    // Shown by Ctrl+F above the status line; made by the first.
    TFindBar* FindBar1 = nullptr;
    // The loaded file and the state of the text, under the editor.
    TStatusLine* StatusLine1;
    // Up from Ctrl+H or the editor's context menu until it closes.
    THistoryDialog* HistoryDialog1 = nullptr;

    void FormKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void bLoadClick(QObject* Sender);
    void bSaveClick(QObject* Sender);
    // Ctrl+F: the find box, with the text last looked for.
    void OpenFindBar();
    // F3, and Enter in the find box: selects the next occurrence and scrolls
    // to it, or says that there is none below (the next try wraps).
    void FindNext();
    // Ctrl+H and the editor's context menu, once a file is loaded: the
    // History dialog on the loaded file.
    void OpenHistory();

    // Opens files named on the command line or dropped on the window, as if
    // each name had been confirmed in the open dialog: relative names are
    // taken from the current folder.
    void OpenFiles(const QStringList& names);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildBar();
    void BuildKeys();
    void BuildEditor();
    void BuildFindBar();
    void BuildOpenDialog();
    void ShowEditorMenu(const QPoint& place);
    void PlaceOnPrimaryScreen();
    void ShadeHeaderLines();
    void ShowStatus();
    void NoteCursor();
    void ApplyFontSize(int points);
    void PlaceAsKept();
    void KeepPlace();
    bool TakeDrag(QEvent* event);
    void CommitData(QSessionManager& manager);
    void RunWhileDrawing(const std::function<void()>& step);

    ConfigLines EditorLines() const override;
    void SetEditorLines(const ConfigLines& lines) override;
    void EnableSave() override;
    void FileStateChanged() override;
    std::optional<std::u16string> RunOpenDialog(std::u16string_view name) override;

    WindowShell shell_;
    QVBoxLayout* layout_ = nullptr;
    bool placed_ = false;
    // A save waits for the administrator's password (RunWhileDrawing).
    bool waiting_ = false;
};

// The program's one main window, made at start-up.
extern TSysCfgForm* SysCfgForm;
