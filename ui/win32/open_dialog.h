// The file-open dialog of the Load command: the system's common item dialog,
// or the classic open dialog where the system has no such thing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

class TOpenDialog {
  public:
    // Starts the name box; after a confirmed run, the chosen file's full path
    // (for an item outside the file system, its display name).
    std::u16string FileName;

    // Runs the dialog modally, owned by `owner`. True when the user confirmed
    // a name; a cancelled run leaves FileName as it was.
    bool Execute(HWND owner);

  private:
    // Nothing when the system has no common item dialog.
    std::optional<bool> ExecuteItemDialog(HWND owner);
    bool ExecuteClassicDialog(HWND owner);
};
