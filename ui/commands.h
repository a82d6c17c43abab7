// The Load and Save commands of the editor window, free of any GUI library so
// that every window of the program (Qt on Linux, native Win32 on Windows) runs
// the same logic. The window lends the commands a few operations through
// EditorView.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/save_checks.h"

// What the commands need of the window.
class EditorView {
  public:
    enum class SaveChoice { Save, Discard, Cancel };

    virtual ~EditorView() = default;

    // The editor's lines as the control counts them: the pieces between its
    // hard line breaks, whole however long; an empty editor has one empty
    // line.
    virtual ConfigLines EditorLines() const = 0;
    // Replaces the editor's whole text by these lines, one per control line.
    virtual void SetEditorLines(const ConfigLines& lines) = 0;
    virtual void EnableSave() = 0;
    // Runs the open dialog modally with `name` in its name box. The confirmed
    // name, or nothing when the user cancels.
    virtual std::optional<std::u16string> RunOpenDialog(std::u16string_view name) = 0;
    // Asks `question` (CR LF breaks its lines) in a modal box under the
    // application title, with the buttons kYesAnswer and kNoAnswer. No is the
    // default button, and Escape or the box's close button answer No. True
    // for Yes.
    virtual bool AskYesNo(std::u16string_view question) = 0;
    // Asks `question` in the same way with the buttons kSaveAnswer,
    // kDiscardAnswer and kCancelAnswer. Save is the default button, and
    // Escape or the box's close button answer Cancel.
    virtual SaveChoice AskSaveDiscardCancel(std::u16string_view question) = 0;
    // Asks `question` in the same way with the buttons kDiscardAnswer and
    // kCancelAnswer. Cancel is the default button, and Escape or the box's
    // close button answer Cancel. True for Discard.
    virtual bool AskDiscardCancel(std::u16string_view question) = 0;
    // Called once a Load has put a file's text in the editor, after every
    // Save and after PutUnsavedText: the loaded file, its read-only mark or whether the text
    // differs from it may have changed. The window shows those in its status line.
    virtual void FileStateChanged() {}
};

// The message boxes of a window's toolkit that ask EditorView's questions,
// as each window's message_boxes.h gives them.
struct QuestionBoxes {
    bool (*askYesNo)(std::u16string_view question);
    EditorView::SaveChoice (*askSaveDiscardCancel)(std::u16string_view question);
    bool (*askDiscardCancel)(std::u16string_view question);
};

// An EditorView that asks its questions in those boxes: what every window is.
class BoxQuestionsView : public EditorView {
  public:
    explicit BoxQuestionsView(const QuestionBoxes& boxes) : boxes_(boxes) {}

    bool AskYesNo(std::u16string_view question) override { return boxes_.askYesNo(question); }
    SaveChoice AskSaveDiscardCancel(std::u16string_view question) override {
        return boxes_.askSaveDiscardCancel(question);
    }
    bool AskDiscardCancel(std::u16string_view question) override {
        return boxes_.askDiscardCancel(question);
    }

  private:
    QuestionBoxes boxes_;
};

// The notices and questions below, and those that the commands build, are
// quoted exactly on purpose, typos and all: they are the words that players
// know this editor by. tests/support/program_texts.h writes them out again
// for the tests, which compare with those, never with these.
inline constexpr std::u16string_view kYesAnswer = u"Yes";
inline constexpr std::u16string_view kNoAnswer = u"No";
inline constexpr std::u16string_view kSaveAnswer = u"Save";
inline constexpr std::u16string_view kDiscardAnswer = u"Discard";
inline constexpr std::u16string_view kCancelAnswer = u"Cancel";

inline constexpr std::u16string_view kClientRunningWarning =
    u"Warning: Aion client is running\r\n"
    u"Changes won't take effect if you don't close the game before editing.";
inline constexpr std::u16string_view kReadFailedNotice = u"Error while reading the config file.";
inline constexpr std::u16string_view kSavedNotice = u"File saved.";
inline constexpr std::u16string_view kSaveFailedNotice = u"Edit failed.";
inline constexpr std::u16string_view kOneFileAtATimeNotice =
    u"Only one file can be opened at a time.";
// A dialog that shows names as text cannot tell apart two names that differ
// only in bytes that are not text.
inline constexpr std::u16string_view kAmbiguousNameNotice =
    u"Two names in that folder read the same in the dialog, so the file chosen cannot be told "
    u"from the other. Open it by naming it on the command line, or drop it on the window.";

inline constexpr std::u16string_view kUnsavedEditsQuestion =
    u"The text has been edited since it was loaded or last saved.\r\n"
    u"Save the changes?";

// The question about text typed while no file is loaded: there is nothing to
// save it into, so it offers Discard and Cancel alone.
inline constexpr std::u16string_view kUnsavedTextQuestion =
    u"The text in the editor has not been saved: no file is loaded to save it into.\r\n"
    u"Discard the text?";

inline constexpr std::u16string_view kHeaderChangedQuestion =
    u"The first three lines are not those of the file as it was loaded or last saved. "
    u"They are kept as plain text, and a line added or removed among them moves the start of "
    u"the encoded part.\r\n"
    u"Save anyway?";

// The question before a save while the game runs, which rewrites the file
// when it exits.
inline constexpr std::u16string_view kClientRunningAtSaveQuestion =
    u"Aion client is running. The game writes its settings over system.cfg when it exits, so "
    u"what you save now will be lost then, unless you close the game first.\r\n"
    u"Save anyway?";

// The question before a save over a file that its user marked read-only, as
// players do so that the game keeps their settings when it exits.
inline constexpr std::u16string_view kMarkedReadOnlyQuestion =
    u"system.cfg is marked read-only, which keeps the game from changing it.\r\n"
    u"Save anyway, and mark it read-only again afterwards?";

// The question before a save over a file that another program has written
// since this one loaded or saved it.
std::u16string ChangedOnDiskQuestion(std::u16string_view path);

// The question before a Load of a file that is missing while a save that was
// cut off left its whole content beside it: the content may be old, and the
// user may have removed the file on purpose.
std::u16string UnclaimedSaveQuestion(const UnclaimedSave& save);

// The question after a Load where Windows keeps a copy of the loaded file
// for programs without administrator rights, which read that copy instead:
// which file was loaded, where the copy is, and whether to load the copy.
std::u16string VirtualStoreCopyQuestion(std::u16string_view loaded, std::u16string_view copy);

// The question before a save of characters that would not come back as
// themselves: UnstorableCharactersText, then whether to save anyway.
std::u16string UnstorableCharactersQuestion(const std::vector<UnstorableCharacter>& found,
                                            unsigned codePage);

// The configuration lines of the editor: its lines less an empty last one.
ConfigLines ConfigLinesFromEditor(ConfigLines editorLines);

// --- The checks before a save (config/save_checks.h) ------------------------------

// The window's question about a risk; a path in it is ConfigPath's.
std::u16string SaveQuestion(const SaveRiskFound& found);

// Whether the user can be asked before the window closes: not where a
// session ends without leave to ask, and the edits are then given up.
enum class LeaveToAsk { Given, Withheld };

class ConfigCommands {
  public:
    using ClientProbe = ::ClientProbe;
    // The copy of a file that programs without administrator rights read
    // instead of it, if there is one (FindVirtualStoreCopy).
    using CopyFinder = std::function<std::optional<std::u16string>(std::u16string_view)>;

    ConfigCommands(EditorView& view, ClientProbe isClientRunning,
                   CopyFinder findVirtualStoreCopy = FindVirtualStoreCopy);

    // Runs the Load command: the question about unsaved edits first, then the
    // open dialog and the read; after a read that succeeded, where Windows
    // keeps a copy of the file for programs without administrator rights,
    // the question whether to load that copy instead. Neither file changes.
    void Load();
    // Runs the Save command; true when the file was written.
    bool Save();
    // Loads `path` as if the user had confirmed it in the open dialog, after
    // the question about unsaved edits: a file dropped on the window, or the
    // one named on the command line.
    void LoadFile(const std::u16string& path);
    // The names dropped on the window or given on the command line: one is
    // loaded with LoadFile; more than one are refused with
    // kOneFileAtATimeNotice, and nothing changes.
    void OpenFiles(const std::vector<std::u16string>& paths);

    // The editor's lines as the window's control counts them.
    ConfigLines EditorLines() const { return view_.EditorLines(); }
    // Puts `lines` into the editor in place of its text, as text not saved:
    // the loaded file stays as it is until a Save writes them, with the
    // usual questions, against the file as it was loaded or last saved. An
    // earlier version opened from the History dialog comes in this way.
    void PutUnsavedText(ConfigLines lines);

    // Whether Save has a file to write: one has been loaded. The window
    // enables its Save button at that Load (EnableSave), so this is also
    // whether the button takes clicks.
    bool CanSave() const;
    // The file whose text the editor holds; empty before the first Load.
    std::u16string_view LoadedPath() const {
        return fileLoaded_ ? std::u16string_view(ConfigPath) : std::u16string_view();
    }
    // Whether the editor holds edits that were neither saved nor discarded:
    // changes to the loaded file's text or, before any file is loaded, any
    // text at all.
    bool HasUnsavedEdits() const;
    // Before the window closes or the desktop session ends: asks Save,
    // Discard or Cancel when there are unsaved edits (Discard or Cancel while
    // no file is loaded). True when the window may close: nothing to ask,
    // Discard, or a Save that wrote the file. Discarded edits are not asked
    // about again. Without leave to ask, the edits are given up, as if
    // discarded.
    bool MayClose(LeaveToAsk leave = LeaveToAsk::Given);

  private:
    // What becomes of edits that the user discards: a Load leaves them in
    // the editor until another file's text replaces them, so they are asked
    // about again if none does; a window that closes takes them with it.
    enum class DiscardedEdits { AskAgain, AskNoMore };

    // Whether a Load warns when the game runs.
    enum class ClientWarning { IfRunning, None };

    // Asks about unsaved edits; true when the caller may go on.
    bool MayLeaveEdits(DiscardedEdits discarded);
    // The question itself, with the answers that fit: Save only where a file
    // is loaded to save into.
    EditorView::SaveChoice AskAboutUnsavedEdits();
    void LoadChosen(const std::u16string& chosen);
    // Reads the file at `path` into the editor; true when it did.
    bool ReadIntoEditor(const std::u16string& path, ClientWarning warning);
    // Remembers `lines` and `storedBytes` as what the file holds, as this
    // program has just loaded or saved it.
    void RememberFileContent(ConfigLines lines, std::string storedBytes);
    // The questions in front of the writer; true when the save may go on.
    // Sets `request` to what the user chose and what the checks found.
    bool ConfirmSave(const ConfigLines& lines, SaveRequest& request);

    EditorView& view_;
    ClientProbe isClientRunning_;
    CopyFinder findVirtualStoreCopy_;
    // The name last confirmed in the open dialog, offered again at the next
    // Load of the run.
    std::u16string dialogName_;
    // Whether a Load has read a file into the editor, whose text Save then
    // writes into the file at ConfigPath.
    bool fileLoaded_ = false;
    // The file as this program last loaded or saved it.
    FileAsRead file_;
    // The editor's lines that need no question before the window closes: the
    // file's, or those the user chose to discard.
    ConfigLines acceptedLines_;
};
