// The line under the editor that names the file the editor holds and its
// state, written once for every window: each window hands in what only it
// knows (where the cursor is) and draws the two texts that come back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where the cursor is, counted from 0: the line among the editor's lines
// (EditorView::EditorLines) and the character within it.
struct CursorPlace {
    std::size_t line = 0;
    std::size_t column = 0;
};

// What the status line shows, from the state of the window and its file.
struct StatusFacts {
    // The file whose text the editor holds; empty while none is loaded.
    std::u16string_view loadedPath;
    // The text differs from what was loaded or last saved.
    bool modified = false;
    CursorPlace cursor;
    // The loaded file is marked read-only (IsMarkedReadOnly).
    bool readOnly = false;
    // A save waits for the administrator's password in the system's window.
    bool waitingForPassword = false;
};

// The texts of the status line: the file at its left, cut in the middle
// where the window is too narrow for it, and the state at its right.
struct StatusLine {
    std::u16string file;
    std::u16string state;

    // Both in one line, as the window's text that a screen reader reads.
    std::u16string Whole() const;
    bool operator==(const StatusLine&) const = default;
};

inline constexpr std::u16string_view kNoFileLoadedStatus = u"No file loaded";
inline constexpr std::u16string_view kModifiedStatus = u"Modified";
inline constexpr std::u16string_view kReadOnlyStatus = u"Read-only";
inline constexpr std::u16string_view kWaitingForPasswordStatus =
    u"Saving: the editor waits for the administrator's password window";
// Between the parts of the state, and between the file and the state.
inline constexpr std::u16string_view kStatusSeparator = u"  |  ";

StatusLine StatusLineOf(const StatusFacts& facts);

// "Line 4, Column 7": the cursor's place as a person counts, from 1.
std::u16string CursorPlaceText(CursorPlace cursor);
