/*
 * Builds and runs the History dialog from an in-memory template that has no controls. Execute
 * passes the object itself as the dialog's parameter; DialogProc stores it in the window's
 * DWLP_USER slot at WM_INITDIALOG and hands each later message to HandleMessage. Build makes the
 * list, the read-only difference view and the two buttons at the dialog's dots per inch, fills the
 * list from the browser and sizes the window, and WM_SIZE then places the controls through Layout.
 * A change of selection shows that version's difference, and Open or a double click hands the row
 * to the browser and ends the dialog with IDOK.
 */
#include "ui/win32/history_dialog.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/win32/win32_settings.h"
#include "ui/window_shell.h"

using namespace window_settings;

namespace {

// The air around and between the controls, and the buttons' size, at 96
// dots per inch.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;

// A dialog template with no controls and no font of its own: the controls
// are made at WM_INITDIALOG, in the window's fonts at its dots per inch.
std::vector<WORD> EmptyTemplate(std::u16string_view title) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER;
    header->cdit = 0;
    // These dialog units are only a start: Build gives the window its real size in pixels.
    header->cx = 300;
    header->cy = 200;
    // After the header come, in this order, the menu, the window class and the title ending in a
    // NUL.
    words.push_back(0);  // no menu
    words.push_back(0);  // the system's dialog class
    words.insert(words.end(), title.begin(), title.end());
    words.push_back(0);
    return words;
}

HWND Control(HWND dialog, const wchar_t* className, std::u16string_view text, DWORD style,
             DWORD exStyle, int id) {
    // Each control starts at zero size until Layout places it; a child window's identifier travels
    // in the menu argument.
    return CreateWindowExW(exStyle, className, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                           0, 0, 0, 0, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

THistoryDialog::~THistoryDialog() {
    if (font_ != nullptr) DeleteObject(font_);
    if (differenceFont_ != nullptr) DeleteObject(differenceFont_);
}

bool THistoryDialog::Execute(HWND owner, int dpi) {
    dpi_ = dpi;
    const std::vector<WORD> layout = EmptyTemplate(kHistoryTitle);
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(layout.data()), owner,
        DialogProc, reinterpret_cast<LPARAM>(this));
    // -1 means the dialog could not be made; any other result is what EndDialog was given, so only
    // Open's IDOK gives true.
    if (result == -1) throw std::runtime_error("The History dialog cannot be opened");
    return result == IDOK;
}

INT_PTR CALLBACK THistoryDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<THistoryDialog*>(lParam)->handle_ = dialog;
    }
    auto* self = reinterpret_cast<THistoryDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no pointer stored and are left to the system.
    if (self == nullptr) return FALSE;
    INT_PTR result = FALSE;
    // Whenever HandleMessage returns no value, result keeps FALSE.
    RunGuarded([&] { result = self->HandleMessage(message, wParam, lParam); });
    return result;
}

INT_PTR THistoryDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Build();
            // The focus is set here: the list, whatever the template's first.
            return FALSE;
        case WM_SIZE: {
            RECT client{};
            GetClientRect(handle_, &client);
            Layout(client.right, client.bottom);
            return TRUE;
        }
        case WM_COMMAND:
            // Enter gives IDOK because Open is the default button; Escape and Close give IDCANCEL.
            switch (LOWORD(wParam)) {
                case IDOK:
                    OpenSelected();
                    return TRUE;
                case IDCANCEL:
                    EndDialog(handle_, IDCANCEL);
                    return TRUE;
                case kVersionList:
                    if (HIWORD(wParam) == LBN_SELCHANGE) ShowDifference();
                    if (HIWORD(wParam) == LBN_DBLCLK) OpenSelected();
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

void THistoryDialog::Build() {
    // Both fonts are this object's and are deleted in its destructor; WM_SETFONT with FALSE
    // redraws nothing, as nothing is shown yet.
    font_ = CreateFontOf(kButtonFont, dpi_);
    differenceFont_ = CreateFontOf(kDifferenceFont, dpi_);
    lstVersions_ = Control(handle_, L"LISTBOX", u"",
                           WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                           WS_EX_CLIENTEDGE, kVersionList);
    memDifference_ = Control(handle_, L"EDIT", u"",
                             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                 ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                             WS_EX_CLIENTEDGE, kDifference);
    bOpen_ =
        Control(handle_, L"BUTTON", kHistoryOpenAnswer, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK);
    bClose_ =
        Control(handle_, L"BUTTON", kHistoryCloseAnswer, WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL);
    for (HWND control : {lstVersions_, bOpen_, bClose_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(memDifference_, WM_SETFONT, reinterpret_cast<WPARAM>(differenceFont_), FALSE);
    // As much text as the control can hold: a whole file may differ.
    SendMessageW(memDifference_, EM_SETLIMITTEXT, 0, 0);

    // Rows are added in the browser's order, and the list does not sort, so a row's index is the
    // entry index that DifferenceText and Open take.
    for (std::size_t entry = 0; entry < browser_.Entries().size(); ++entry)
        SendMessageW(lstVersions_, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(ToWide(browser_.EntryText(entry)).c_str()));

    // The client area at its described size, centred over the owner.
    RECT frame{0, 0, ScaledToDpi(kHistoryWidth, dpi_), ScaledToDpi(kHistoryHeight, dpi_)};
    // This grows the client rectangle to the whole window for the dialog's styles, so the client
    // area, not the frame, gets the described size.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE)));
    RECT owner{};
    GetWindowRect(GetParent(handle_) != nullptr ? GetParent(handle_) : GetDesktopWindow(), &owner);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // For example, an owner from 100 to 900 and a window 500 wide gives a left edge of 100 + (800
    // - 500) / 2 = 250. Changing the size here sends WM_SIZE, which lays out the controls.
    SetWindowPos(handle_, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                 owner.top + (owner.bottom - owner.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // With no versions, the view explains that and Open stays disabled, since there is no row for
    // it to open.
    if (browser_.Entries().empty()) {
        SetWindowTextW(memDifference_, ToWide(kHistoryNoVersions).c_str());
        EnableWindow(bOpen_, FALSE);
    } else {
        SendMessageW(lstVersions_, LB_SETCURSEL, 0, 0);
        ShowDifference();
    }
    SetFocus(lstVersions_);
}

void THistoryDialog::Layout(int width, int height) {
    const int margin = ScaledToDpi(kMargin, dpi_);
    const int buttonWidth = ScaledToDpi(kButtonWidth, dpi_);
    const int buttonHeight = ScaledToDpi(kButtonHeight, dpi_);
    const int listHeight = ScaledToDpi(kHistoryListHeight, dpi_);
    // Each size is clamped at zero, so a dialog smaller than its margins gets empty controls, not
    // negative ones.
    const int inner = std::max(0, width - 2 * margin);
    const int buttonsTop = std::max(0, height - margin - buttonHeight);
    const int differenceTop = margin + listHeight + margin;
    MoveWindow(lstVersions_, margin, margin, inner, listHeight, TRUE);
    MoveWindow(memDifference_, margin, differenceTop, inner,
               std::max(0, buttonsTop - margin - differenceTop), TRUE);
    MoveWindow(bClose_, width - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight, TRUE);
    // Open ends one margin to the left of Close: at 96 dots per inch and a width of 400, Close
    // starts at 312 and Open at 224, ending at 304.
    MoveWindow(bOpen_, width - 2 * (margin + buttonWidth), buttonsTop, buttonWidth, buttonHeight,
               TRUE);
}

void THistoryDialog::ShowDifference() {
    const LRESULT row = SendMessageW(lstVersions_, LB_GETCURSEL, 0, 0);
    // Open is enabled only while a row is selected.
    EnableWindow(bOpen_, row != LB_ERR);
    if (row == LB_ERR) return;
    std::u16string text;
    for (const std::u16string& line : browser_.DifferenceText(static_cast<std::size_t>(row))) {
        // The edit control breaks lines only at CR LF, so the lines are joined with it.
        if (!text.empty()) text += u"\r\n";
        text += line;
    }
    // The control ends its text at a NUL.
    for (char16_t& unit : text) {
        if (unit == u'\0') unit = u' ';
    }
    SetWindowTextW(memDifference_, ToWide(text).c_str());
}

void THistoryDialog::OpenSelected() {
    const LRESULT row = SendMessageW(lstVersions_, LB_GETCURSEL, 0, 0);
    // With no row selected, nothing happens and the dialog stays open.
    if (row == LB_ERR) return;
    browser_.Open(static_cast<std::size_t>(row));
    // If Open throws, this is never reached and the dialog stays open.
    EndDialog(handle_, IDOK);
}
