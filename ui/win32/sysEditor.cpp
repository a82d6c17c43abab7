#include "ui/win32/sysEditor.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "client/client_detection.h"
#include "config/config_file.h"
#include "ui/win32/history_dialog.h"
#include "ui/win32/kept_window.h"
#include "ui/win32/memo_lines.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/win32_settings.h"

TSysCfgForm* SysCfgForm = nullptr;

using namespace window_settings;

namespace {

constexpr wchar_t kClassName[] = L"TSysCfgForm";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Posted to the window to open the names of the command line.
constexpr UINT kOpenNamesAtStart = WM_APP + 1;
// The air between the text found and the find dialog moved clear of it, at
// 96 dots per inch.
constexpr int kFindDialogGap = 8;
// WM_DPICHANGED, which the headers name from Windows 7 on only: the window
// is now on a monitor of other dots per inch (Windows 8.1 and later).
constexpr UINT kDpiChanged = 0x02E0;
// The timer of what the window makes once its first frame is painted: the
// system hands a timer's message on only when no window has anything left to
// paint.
constexpr UINT_PTR kAfterFirstFrame = 1;
// Posted after each key and click in the editor, which has moved the caret
// once the editor has taken them: the status line shows where it is.
constexpr UINT kCaretMoved = WM_APP + 2;
// The subclass of the editor that shows its context menu.
constexpr UINT_PTR kMenuSubclassId = 3;
// The context menu's commands: those of the edit control's own menu, and
// History.
enum EditorMenuItem : UINT {
    kMenuUndo = 1,
    kMenuCut,
    kMenuCopy,
    kMenuPaste,
    kMenuDelete,
    kMenuSelectAll,
    kMenuHistory
};

HINSTANCE ProgramInstance() {
    return GetModuleHandleW(nullptr);
}

// The program's icon at the size the system uses it in; shared, so the
// system keeps one copy for the run.
HICON ProgramIcon(int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(ProgramInstance(), L"MAINICON", IMAGE_ICON,
                                         GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_SHARED));
}

// The window's keys in the system's virtual-key codes.
// Plus and minus of the main keyboard and of the number pad alike.
constexpr std::pair<WindowKey, WORD> kVirtualKeys[] = {{WindowKey::Escape, VK_ESCAPE},
                                                       {WindowKey::O, 'O'},
                                                       {WindowKey::S, 'S'},
                                                       {WindowKey::F, 'F'},
                                                       {WindowKey::H, 'H'},
                                                       {WindowKey::F3, VK_F3},
                                                       {WindowKey::Plus, VK_OEM_PLUS},
                                                       {WindowKey::Plus, VK_ADD},
                                                       {WindowKey::Minus, VK_OEM_MINUS},
                                                       {WindowKey::Minus, VK_SUBTRACT},
                                                       {WindowKey::Zero, '0'},
                                                       {WindowKey::Zero, VK_NUMPAD0}};

std::optional<WindowKey> WindowKeyOf(WORD virtualKey) {
    for (const auto& [windowKey, code] : kVirtualKeys) {
        if (code == virtualKey) return windowKey;
    }
    return std::nullopt;
}

HeldModifiers HeldModifiersOf(TShiftState shift) {
    return {(shift & ssShift) != 0, (shift & ssCtrl) != 0, (shift & ssAlt) != 0};
}

TShiftState CurrentShiftState() {
    const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    TShiftState state = 0;
    if (down(VK_SHIFT)) state |= ssShift;
    if (down(VK_MENU)) state |= ssAlt;
    if (down(VK_CONTROL)) state |= ssCtrl;
    if (down(VK_LBUTTON)) state |= ssLeft;
    if (down(VK_RBUTTON)) state |= ssRight;
    if (down(VK_MBUTTON)) state |= ssMiddle;
    return state;
}

// The window's outer size for a client area of the described size.
SIZE FrameSizeFor(int clientWidth, int clientHeight) {
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The names of the files in a drop; the drop is given back however it ends.
std::vector<std::u16string> DroppedNames(HDROP drop) {
    struct Finish {
        HDROP drop;
        ~Finish() { DragFinish(drop); }
    } finish{drop};
    std::vector<std::u16string> names;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        names.push_back(FromWide(name));
    }
    return names;
}

}  // namespace

void TSysCfgForm::RegisterWindowClasses(HINSTANCE instance) {
    WNDCLASSEXW windowClass = window_owner::WindowClass(instance, WindowProc, kClassName);
    windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&windowClass);
    TrkVistaPanel::RegisterWindowClass(instance);
    TrkGlassButton::RegisterWindowClass(instance);
    TStatusLine::RegisterWindowClass(instance);
}

TSysCfgForm::TSysCfgForm() : TSysCfgForm(IsClientRunning) {}

TSysCfgForm::TSysCfgForm(ConfigCommands::ClientProbe isClientRunning)
    : BoxQuestionsView({AskYesNoBox, AskSaveDiscardCancelBox, AskDiscardCancelBox}),
      shell_(*this, std::move(isClientRunning),
             {[this] { Close(); }, [this] { OpenFind(); }, [this] { FindNext(); },
              [this](int) { ApplyFont(); }, [this] { OpenHistory(); }},
             ReadKeptWindow().fontPoints) {
    const SIZE frame = FrameSizeFor(kClientWidth, kClientHeight);
    // Files may be dropped on it: the style that DragAcceptFiles would set,
    // without loading the shell for it before the first frame.
    CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, ToWide(kCaption).c_str(), kStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, ProgramInstance(), this);
    if (handle_ == nullptr) throw std::runtime_error("The main window cannot be created");
    SetMainWindow(handle_);
    BuildBar();
    BuildEditor();
    StatusLine1.Create(handle_);
    ShowStatus();
    SetBlockingStepRunner([this](const std::function<void()>& step) { RunWhileDrawing(step); });
    // Made at the sizes of the design; the monitor the window is on may have
    // more dots per inch.
    ApplyDpi(DpiOf(handle_));
    if (PlaceAsKept()) return;

    // Where the system draws the frame differently from what it reports,
    // the client area still gets its described size.
    const SIZE described{ScaledToDpi(kClientWidth, dpi_), ScaledToDpi(kClientHeight, dpi_)};
    SIZE fixed = FrameSizeFor(described.cx, described.cy);
    SetWindowPos(handle_, nullptr, 0, 0, fixed.cx, fixed.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(handle_, &client);
    fixed.cx += described.cx - client.right;
    fixed.cy += described.cy - client.bottom;
    // Centred in the work area of the primary monitor, and no larger: at a
    // high scale on a small screen the described size would reach past it.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    fixed.cx = std::min<LONG>(fixed.cx, work.right - work.left);
    fixed.cy = std::min<LONG>(fixed.cy, work.bottom - work.top);
    SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - fixed.cx) / 2,
                 work.top + (work.bottom - work.top - fixed.cy) / 2, fixed.cx, fixed.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

TSysCfgForm::~TSysCfgForm() {
    SetBlockingStepRunner(nullptr);
    if (handle_ != nullptr) DestroyWindow(handle_);
    if (editorFont_ != nullptr) DeleteObject(editorFont_);
}

// A step that waits on the user elsewhere (the shell's request for
// administrator rights) runs off the window's thread: the window goes on
// drawing meanwhile, disabled as under a modal box, so that no second command
// starts. A request to quit that comes meanwhile is kept for the loop.
void TSysCfgForm::RunWhileDrawing(const std::function<void()>& step) {
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) {
        step();
        return;
    }
    const bool wasEnabled = EnableWindow(handle_, FALSE) == FALSE;
    shell_.NoteWaitingForPassword(true);
    ShowStatus();
    std::thread worker([&] {
        step();
        SetEvent(done);
    });
    std::optional<WPARAM> quit;
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    worker.join();
    CloseHandle(done);
    shell_.NoteWaitingForPassword(false);
    ShowStatus();
    if (wasEnabled) EnableWindow(handle_, TRUE);
    if (quit) PostQuitMessage(static_cast<int>(*quit));
}

void TSysCfgForm::BuildBar() {
    vpnlTop.Create(handle_, kBarHeight);
    bLoad.Create(vpnlTop, kLoadCaption, 0, kLoadWidth);
    bSave.Create(vpnlTop, kSaveCaption, kLoadWidth, kSaveWidth);
    bSave.SetEnabled(false);
    bLoad.OnClick = Guarded([this] { bLoadClick(bLoad.Handle()); });
    bSave.OnClick = Guarded([this] { bSaveClick(bSave.Handle()); });
    // The tips show only under the mouse: they are made after the first frame.
    SetTimer(handle_, kAfterFirstFrame, USER_TIMER_MINIMUM, nullptr);
}

// The buttons take no focus: the tips name the keys that are the keyboard's
// way to them.
void TSysCfgForm::BuildTips() {
    // The tooltips' window class.
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    tips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr, ProgramInstance(), nullptr);
    const auto addTip = [this](HWND button, std::u16string_view tip) {
        std::wstring text = ToWide(tip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tooltip watches the button's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = handle_;
        tool.uId = reinterpret_cast<UINT_PTR>(button);
        tool.lpszText = text.data();
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    };
    addTip(bLoad.Handle(), kLoadTip);
    addTip(bSave.Handle(), kSaveTip);
}

void TSysCfgForm::BuildEditor() {
    // No word wrap (ES_AUTOHSCROLL: a long line scrolls sideways with the
    // caret) and no horizontal scroll bar.
    // The selection stays in sight while the find dialog has the focus: it
    // shows what was found.
    Memo1 = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                            0, kBarHeight, kClientWidth, kClientHeight - kBarHeight, handle_,
                            nullptr, ProgramInstance(), nullptr);
    // 0: as much text as the control can hold.
    SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    // Its font comes with the window's dots per inch (ApplyDpi).
    headerMark_.Attach(Memo1, kHeaderLineCount, kHeaderMark);
    history_.Attach(Memo1);
    SetWindowSubclass(Memo1, MemoProc, kMenuSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetFocus(Memo1);
}

LRESULT CALLBACK TSysCfgForm::MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    switch (message) {
        case WM_CONTEXTMENU:
            RunGuarded([&] { reinterpret_cast<TSysCfgForm*>(self)->ShowEditorMenu(lParam); });
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, MemoProc, kMenuSubclassId);
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// The edit control's own menu has no room for more, so the window draws one
// like it, with the same commands sent to the control (Undo to the window's
// history, which takes the control's).
void TSysCfgForm::ShowEditorMenu(LPARAM place) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const UINT selected = start != end ? MF_ENABLED : MF_GRAYED;
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, history_.CanUndo() ? MF_ENABLED : MF_GRAYED, kMenuUndo, L"&Undo");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, selected, kMenuCut, L"Cu&t");
    AppendMenuW(menu, selected, kMenuCopy, L"&Copy");
    AppendMenuW(menu, IsClipboardFormatAvailable(CF_UNICODETEXT) ? MF_ENABLED : MF_GRAYED,
                kMenuPaste, L"&Paste");
    AppendMenuW(menu, selected, kMenuDelete, L"&Delete");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, GetWindowTextLengthW(Memo1) > 0 ? MF_ENABLED : MF_GRAYED, kMenuSelectAll,
                L"Select &All");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, shell_.Commands().CanSave() ? MF_ENABLED : MF_GRAYED, kMenuHistory,
                (ToWide(kHistoryMenuItem) + L"\tCtrl+H").c_str());
    // From the keyboard (Shift+F10, the menu key) the place is -1, -1: the
    // menu comes up at the caret.
    POINT at{static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
    if (place == -1) {
        GetCaretPos(&at);
        ClientToScreen(Memo1, &at);
    }
    const auto chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, handle_, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case kMenuUndo:
            SendMessageW(Memo1, WM_UNDO, 0, 0);
            break;
        case kMenuCut:
            SendMessageW(Memo1, WM_CUT, 0, 0);
            break;
        case kMenuCopy:
            SendMessageW(Memo1, WM_COPY, 0, 0);
            break;
        case kMenuPaste:
            SendMessageW(Memo1, WM_PASTE, 0, 0);
            break;
        case kMenuDelete:
            SendMessageW(Memo1, WM_CLEAR, 0, 0);
            break;
        case kMenuSelectAll:
            SendMessageW(Memo1, EM_SETSEL, 0, -1);
            break;
        case kMenuHistory:
            shell_.RunKeyCommand(KeyCommand::History);
            break;
    }
}

void TSysCfgForm::OpenHistory() {
    HistoryBrowser browser(shell_.Commands());
    THistoryDialog dialog(browser);
    dialog.Execute(handle_, dpi_);
}

void TSysCfgForm::ApplyDpi(int dpi) {
    dpi_ = dpi;
    bLoad.SetDpi(dpi);
    bSave.SetDpi(dpi);
    // The mark's margin first: the new font sets the margin again.
    headerMark_.SetDpi(dpi);
    StatusLine1.SetDpi(dpi);
    ApplyFont();
    RECT client{};
    GetClientRect(handle_, &client);
    Layout(client.right, client.bottom);
}

void TSysCfgForm::ApplyFont() {
    HFONT font = CreateFontOf({kEditorFont.families, shell_.FontPoints()}, dpi_);
    SendMessageW(Memo1, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (editorFont_ != nullptr) DeleteObject(editorFont_);
    editorFont_ = font;
}

// The kept size was at the kept monitor's dots per inch; it is taken to this
// monitor's. A place on no monitor that is there now (one unplugged since)
// is not taken.
bool TSysCfgForm::PlaceAsKept() {
    const KeptWindow kept = ReadKeptWindow();
    if (!kept.place) return false;
    RECT place = *kept.place;
    place.right = place.left + MulDiv(place.right - place.left, dpi_, kept.dpi);
    place.bottom = place.top + MulDiv(place.bottom - place.top, dpi_, kept.dpi);
    if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL) == nullptr) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(handle_, &placement);
    placement.rcNormalPosition = place;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(handle_, &placement);
    keptMaximized_ = kept.maximized;
    return true;
}

void TSysCfgForm::KeepPlace() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(handle_, &placement) == FALSE) return;
    WriteKeptWindow({placement.rcNormalPosition, dpi_, placement.showCmd == SW_SHOWMAXIMIZED,
                     shell_.FontPoints()});
}

void TSysCfgForm::ShowStatus() {
    StatusLine1.Show(shell_.Status());
}

// The caret is at the end of the selection where the user last moved it;
// the line and column are the control's, which counts as EditorLines does.
void TSysCfgForm::NoteCursor() {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const auto line = static_cast<std::size_t>(SendMessageW(Memo1, EM_LINEFROMCHAR, end, 0));
    const auto lineStart = static_cast<DWORD>(SendMessageW(Memo1, EM_LINEINDEX, line, 0));
    shell_.NoteCursor({line, end - lineStart});
    ShowStatus();
}

// Each edge of the bar and the buttons is its place in the design scaled, so
// that the parts keep their proportions whatever the rounding.
void TSysCfgForm::Layout(int width, int height) {
    const int bar = ScaledToDpi(kBarHeight, dpi_);
    const int loadRight = ScaledToDpi(kLoadWidth, dpi_);
    const int saveRight = ScaledToDpi(kLoadWidth + kSaveWidth, dpi_);
    if (vpnlTop.Handle() != nullptr) MoveWindow(vpnlTop.Handle(), 0, 0, width, bar, TRUE);
    if (bLoad.Handle() != nullptr) MoveWindow(bLoad.Handle(), 0, 0, loadRight, bar, TRUE);
    if (bSave.Handle() != nullptr)
        MoveWindow(bSave.Handle(), loadRight, 0, saveRight - loadRight, bar, TRUE);
    const int status = std::min(ScaledToDpi(kStatusHeight, dpi_), std::max(0, height - bar));
    if (Memo1 != nullptr)
        MoveWindow(Memo1, 0, bar, width, std::max(0, height - bar - status), TRUE);
    if (StatusLine1.Handle() != nullptr)
        MoveWindow(StatusLine1.Handle(), 0, height - status, width, status, TRUE);
}

void TSysCfgForm::Show(int showCommand) {
    switch (showCommand) {
        case SW_SHOWMAXIMIZED:
        case SW_SHOWMINNOACTIVE:
            break;
        default:
            showCommand = keptMaximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    }
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
}

void TSysCfgForm::Close() {
    SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void TSysCfgForm::OpenFilesWhenShown(std::vector<std::u16string> names) {
    namesAtStart_ = std::move(names);
    PostMessageW(handle_, kOpenNamesAtStart, 0, 0);
}

void TSysCfgForm::OpenFiles(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> paths;
    // A relative name is taken from the current folder, as the open dialog
    // would confirm it.
    for (const std::u16string& name : names) paths.push_back(FullPathOf(name));
    shell_.Commands().OpenFiles(paths);
}

bool TSysCfgForm::PreviewMessage(const MSG& message) {
    // A click, or a key held down, moves the caret as well.
    if (message.hwnd == Memo1 && (message.message == WM_LBUTTONDOWN ||
                                  message.message == WM_LBUTTONUP || message.message == WM_KEYUP))
        PostMessageW(handle_, kCaretMoved, 0, 0);
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    if (message.hwnd != handle_ && IsChild(handle_, message.hwnd) == FALSE) return false;

    WORD key = LOWORD(message.wParam);
    if (message.hwnd == Memo1) PostMessageW(handle_, kCaretMoved, 0, 0);
    RunGuarded([&] { FormKeyDown(message.hwnd, key, CurrentShiftState()); });
    // The key closed the window: nothing is left to take it.
    if (IsWindow(message.hwnd) == FALSE || key == 0) return true;
    // Tab is never text: it moves the focus to the next stop of the window,
    // and the editor being the only one, the focus stays there.
    if (key == VK_TAB && message.message == WM_KEYDOWN) {
        const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (HWND next = GetNextDlgTabItem(handle_, GetFocus(), back ? TRUE : FALSE)) SetFocus(next);
        return true;
    }
    return false;
}

// A key of the window is taken (Key becomes 0) before its command runs, so
// that the focused control never sees it, whatever the command does.
void TSysCfgForm::FormKeyDown(HWND, WORD& Key, TShiftState Shift) {
    const std::optional<WindowKey> key = WindowKeyOf(Key);
    if (!key) return;
    const std::optional<KeyCommand> command = KeyCommandOf(*key, HeldModifiersOf(Shift));
    if (!command) return;
    Key = 0;
    shell_.RunKeyCommand(*command);
}

void TSysCfgForm::OpenFind() {
    FindDialog1.FindWhat = shell_.LastFound();
    if (!FindDialog1.Execute(handle_)) throw std::runtime_error("The find dialog cannot be opened");
    KeepSelectionInSight();
}

void TSysCfgForm::FindNext() {
    const std::u16string needle = FindDialog1.FindWhat;
    if (needle.empty()) return OpenFind();
    // Positions in the control count a line break as its two characters, as
    // its text has them.
    DWORD selectionEnd = 0;
    SendMessageW(Memo1, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&selectionEnd));
    const std::optional<TextMatch> found = shell_.FindNext(MemoText(), needle, selectionEnd);
    if (!found) return;
    SendMessageW(Memo1, EM_SETSEL, found->start, found->start + found->length);
    SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
    KeepSelectionInSight();
}

// The selection is taken from its first character to its end, one line high,
// as the text found never holds a line break.
void TSysCfgForm::KeepSelectionInSight() {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    if (start == end) return;
    RECT client{};
    GetClientRect(Memo1, &client);
    const auto placeOf = [&](DWORD character) -> std::optional<POINT> {
        const LRESULT place = SendMessageW(Memo1, EM_POSFROMCHAR, character, 0);
        if (place == -1) return std::nullopt;
        return POINT{static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
    };
    const std::optional<POINT> first = placeOf(start);
    if (!first) return;
    // The place after the text's last character has none: the line goes on
    // to the editor's edge.
    const std::optional<POINT> after = placeOf(end);
    HDC dc = GetDC(Memo1);
    const HGDIOBJ previous = SelectObject(dc, editorFont_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(Memo1, dc);
    RECT selection{std::max(first->x, client.left), first->y,
                   after && after->y == first->y ? std::min(after->x, client.right) : client.right,
                   first->y + metrics.tmHeight};
    MapWindowPoints(Memo1, nullptr, reinterpret_cast<POINT*>(&selection), 2);
    // The title bar and the bar of the buttons, down to the editor's top.
    RECT window{};
    GetWindowRect(handle_, &window);
    RECT editor{};
    GetWindowRect(Memo1, &editor);
    const RECT bar{window.left, window.top, window.right, editor.top};
    FindDialog1.MoveClearOf(selection, window, bar, ScaledToDpi(kFindDialogGap, dpi_));
}

void TSysCfgForm::bLoadClick(HWND) {
    shell_.Commands().Load();
}

void TSysCfgForm::bSaveClick(HWND) {
    shell_.Commands().Save();
}

std::u16string TSysCfgForm::MemoText() const {
    const int length = GetWindowTextLengthW(Memo1);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(Memo1, text.data(), length + 1)));
    return FromWide(text);
}

ConfigLines TSysCfgForm::EditorLines() const {
    return SplitMemoText(MemoText());
}

void TSysCfgForm::SetEditorLines(const ConfigLines& lines) {
    const std::u16string text = JoinMemoLines(lines);
    // The control ends its text at the first NUL; whatever followed would be
    // lost from the file at the next Save.
    if (text.find(u'\0') != std::u16string::npos)
        throw std::runtime_error(
            "The file holds a NUL character, which the editor cannot show, so it was not loaded");
    if (SetWindowTextW(Memo1, ToWide(text).c_str()) == FALSE)
        throw std::runtime_error("The editor cannot hold the whole text of the file");
}

void TSysCfgForm::EnableSave() {
    bSave.SetEnabled(true);
}

void TSysCfgForm::FileStateChanged() {
    shell_.NoteFileChanged();
    NoteCursor();
}

std::optional<std::u16string> TSysCfgForm::RunOpenDialog(std::u16string_view name) {
    OpenDialog1.FileName = name;
    if (!OpenDialog1.Execute(handle_)) return std::nullopt;
    return OpenDialog1.FileName;
}

LRESULT TSysCfgForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message has no constant to switch on.
    if (message == TFindDialog::Message()) {
        switch (FindDialog1.Take(lParam)) {
            case TFindDialog::Request::kFindNext:
                FindNext();
                break;
            case TFindDialog::Request::kClosed:
                // The focus returns to where the search left the selection.
                SetFocus(Memo1);
                break;
            case TFindDialog::Request::kNone:
                break;
        }
        return 0;
    }
    switch (message) {
        case WM_SIZE:
            Layout(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) != Memo1 || HIWORD(wParam) != EN_CHANGE) break;
            shell_.NoteTextChanged();
            NoteCursor();
            return 0;
        case kCaretMoved:
            NoteCursor();
            return 0;
        case WM_ACTIVATE:
            // The player may have marked the file read-only, or taken the
            // mark off, while away.
            if (LOWORD(wParam) != WA_INACTIVE) {
                shell_.NoteFileChanged();
                ShowStatus();
            }
            break;
        case kDpiChanged: {
            // The system suggests the place and size that keep the window
            // where it was and as large to the eye.
            ApplyDpi(HIWORD(wParam));
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETFOCUS:
            // The editor is the window's only stop: it takes the focus back
            // whenever the window gets it.
            if (Memo1 != nullptr) SetFocus(Memo1);
            return 0;
        case WM_CLOSE:
            // Escape, the close button, Alt+F4 and the taskbar all come here.
            if (shell_.MayClose()) {
                KeepPlace();
                DestroyWindow(handle_);
            }
            return 0;
        case WM_QUERYENDSESSION:
            // A critical shutdown ends the session whatever the answer.
            return shell_.MayEndSession([&] { return (lParam & ENDSESSION_CRITICAL) == 0; })
                       ? TRUE
                       : FALSE;
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                shell_.MayClose(LeaveToAsk::Withheld);
                KeepPlace();
                DestroyWindow(handle_);
            }
            return 0;
        case WM_DROPFILES:
            OpenFiles(DroppedNames(reinterpret_cast<HDROP>(wParam)));
            return 0;
        case kOpenNamesAtStart:
            OpenFiles(std::exchange(namesAtStart_, {}));
            return 0;
        case WM_TIMER:
            if (wParam != kAfterFirstFrame) break;
            KillTimer(handle_, kAfterFirstFrame);
            BuildTips();
            return 0;
        case WM_DESTROY:
            SetMainWindow(nullptr);
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TSysCfgForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = window_owner::OwnerOf<TSysCfgForm>(window, message, lParam);
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        form->Memo1 = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    RunGuarded([&] { result = form->HandleMessage(message, wParam, lParam); });
    return result;
}
