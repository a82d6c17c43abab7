/*
 * Drives the editor program from outside for the window tests. It starts syscfg-editor.exe from
 * beside the test executable, finds its form and controls by class name and caption, and feeds it
 * clicks, keys, typed text, file drops and DPI changes. A command that may bring up a dialog is
 * sent from a worker thread through std::async, while the calling thread runs AnswerUntil.
 * AnswerUntil polls for the program's #32770 windows: open dialogs are answered from
 * dialogAnswers, and every other box is noted in boxes and then answered from answers,
 * standingAnswer or dismissals. Drops and DPI changes need data inside the program's memory, which
 * CopyIntoProgram writes there.
 */
#include "editor_driver.h"

#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The poll period shared by WaitUntil, AnswerUntil and the wait in the destructor; kCommandTimeout
// becomes 60000 ms when it is passed to SendMessageTimeoutW.
constexpr auto kPollInterval = 20ms;
// A command that runs longer than this is taken for hung.
constexpr auto kCommandTimeout = 60s;

// The ids of the name box of the system's open dialogs: the combo box of the
// common item dialog and of the Explorer-style dialog, the edit box of the
// older one.
constexpr int kNameComboId = 0x47C;
constexpr int kNameEditId = 0x480;

// The search state that EnumWindows carries through its LPARAM. An empty className or a null owner
// means that filter is not applied, and found stays null until a window passes every filter.
struct ProcessWindows {
    DWORD processId;
    HWND found = nullptr;
    std::wstring className;
    HWND owner = nullptr;
};

// Returning FALSE stops the walk at the first visible window of the process that passes the class
// and owner filters; every other window returns TRUE so the walk goes on.
BOOL CALLBACK FindProcessWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<ProcessWindows*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search.processId || !IsWindowVisible(window)) return TRUE;
    if (!search.className.empty() && ClassOf(window) != search.className) return TRUE;
    if (search.owner != nullptr && GetWindow(window, GW_OWNER) != search.owner) return TRUE;
    search.found = window;
    return FALSE;
}

// Gives the first match of the walk, or null when no top-level window of the process passes.
HWND FindTopWindow(DWORD processId, const std::wstring& className, HWND owner) {
    ProcessWindows search{processId, nullptr, className, owner};
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// EnumChildWindows reaches descendants at every depth, so FindChild also finds controls nested
// inside other controls, such as the Edit inside a combo box.
std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// The first descendant with the class, in the order of the walk; an empty text accepts any
// caption.
HWND FindChild(HWND parent, const std::wstring& className, const std::wstring& text = {}) {
    for (HWND child : ChildrenOf(parent)) {
        if (ClassOf(child) == className && (text.empty() || WindowText(child) == text))
            return child;
    }
    return nullptr;
}

// The edit box in which the open dialog takes the file's name; null when
// `dialog` is no open dialog.
HWND NameBoxOf(HWND dialog) {
    // For the newer dialogs the name is typed into the Edit inside the combo, or into the combo
    // itself when it has no Edit; otherwise the older dialog's edit id is tried, and null means
    // neither exists.
    if (HWND combo = GetDlgItem(dialog, kNameComboId)) {
        if (HWND edit = FindChild(combo, L"Edit")) return edit;
        return combo;
    }
    return GetDlgItem(dialog, kNameEditId);
}

// Only push and default push buttons count, so check boxes, radio buttons and group boxes, which
// share the Button class, are left out of a box's buttons.
bool IsVisibleButton(HWND window) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG kind = style & BS_TYPEMASK;
    return ClassOf(window) == L"Button" && (style & WS_VISIBLE) &&
           (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

void PostClick(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

// The lParam carries the scan code in bits 16 to 23 and a repeat count of 1; the key-up adds bits
// 30 and 31 (previous state down, key released), hence 0xC0000000.
void PostKey(HWND window, WORD key) {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(window, WM_KEYDOWN, key, scan | 1);
    PostMessageW(window, WM_KEYUP, key, scan | 1 | 0xC0000000);
}

}  // namespace

// The condition is checked before the deadline, so one that already holds returns true even with a
// zero timeout; false comes only after a check that failed past the deadline.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT reaches into other processes; GetWindowTextW would not for
    // their controls.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // One more unit for the NUL that WM_GETTEXT writes; resizing to the count it reports drops
    // that NUL.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// A 256-unit buffer holds any window class name, since class names are limited to 256 characters.
std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The screen rectangle is mapped as its two corner POINTs into the client coordinates of parent.
RECT PlaceIn(HWND window, HWND parent) {
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Everything up to and including the last backslash of this executable's path is kept, so the
// editor is looked for in the same folder.
std::wstring EditorProgramPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"syscfg-editor.exe";
}

// Started with no arguments, then waited for until its form shows or it exits.
EditorSession::EditorSession() {
    Launch({});
    FindWindows();
}

// A captured or detached start skips FindWindows, so the form and its controls are not looked up.
EditorSession::EditorSession(const Start& start) {
    Launch(start);
    if (!start.capture && !start.detached) FindWindows();
}

void EditorSession::FindWindows() {
    // Without a started process there is nothing to find.
    if (process_.hProcess == nullptr) return;
    // Waits up to 20 s for the program to first wait for input, then polls for the form.
    WaitForInputIdle(process_.hProcess, 20000);
    HWND window = nullptr;
    // The poll also stops when the program exits, so a program that ends early does not hold the
    // test for the whole wait.
    WaitUntil([&] {
        window = FindTopWindow(process_.dwProcessId, L"TSysCfgForm", nullptr);
        return window != nullptr || Exited();
    });
    if (window == nullptr) return;
    // The controls are found by class, and the two buttons also by caption; form is set last, so
    // it is only set when the form was found.
    memo = FindChild(window, L"Edit");
    bar = FindChild(window, L"TrkVistaPanel");
    load = FindChild(window, L"TrkGlassButton", L"Load");
    save = FindChild(window, L"TrkGlassButton", L"Save");
    form = window;
}

namespace {

// A file in the temporary folder that a started program writes as one of its
// standard streams; it goes when the last handle to it is closed.
HANDLE StreamFile(const wchar_t* name) {
    // The name joins this process's id with the stream's name, for example syscfg-driver-1234-out,
    // so test programs that run at once keep apart. CREATE_ALWAYS empties a file left from an
    // earlier session of the same process, and the handle is inheritable so the child can take it
    // as a stream.
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"syscfg-driver-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

// Rewinding is needed because the child's inherited handle shares this file object and its
// position, which the child's writes leave at the end. The loop ends when ReadFile fails or reads
// 0 bytes at the end; a null or invalid handle gives an empty string.
std::string ReadWhole(HANDLE file) {
    std::string text;
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return text;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

}  // namespace

void EditorSession::Launch(const Start& start) {
    // The program's path is quoted so that a folder with blanks stays one word; the arguments are
    // appended as given, so the caller quotes them.
    std::wstring commandLine = L"\"" + EditorProgramPath() + L"\"";
    if (!start.arguments.empty()) commandLine += L" " + start.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Only a captured start sets standard handles; its input is null, and output and errors go to
    // the two delete-on-close files.
    if (start.capture) {
        output_ = StreamFile(L"out");
        errors_ = StreamFile(L"err");
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = output_;
        startup.hStdError = errors_;
    }
    // With no application name the program is taken from the first word of the command line.
    // Handles are inherited only when captured; DETACHED_PROCESS leaves the program without a
    // console, and an empty folder starts it in this process's current folder.
    CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, start.capture ? TRUE : FALSE,
                   start.detached ? DETACHED_PROCESS : 0, nullptr,
                   start.folder.empty() ? nullptr : start.folder.c_str(), &startup, &process_);
}

// The order matters: a polite WM_CLOSE first, then up to 10 s for the program either to end or to
// show a box, then a forced end if it still runs, and only then are the handles closed.
EditorSession::~EditorSession() {
    if (process_.hProcess != nullptr) {
        if (!Exited()) {
            if (form != nullptr) PostMessageW(form, WM_CLOSE, 0, 0);
            // A question about unsaved edits that no test asked for: the
            // program is ended at once.
            WaitUntil([&] { return Exited() || BoxShown(); }, 10s);
            if (!Exited()) {
                TerminateProcess(process_.hProcess, 1);
                WaitForSingleObject(process_.hProcess, 10000);
            }
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    // Closing these handles, and the child's copies going with the child, lets the delete-on-close
    // files disappear.
    if (output_ != nullptr && output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    if (errors_ != nullptr && errors_ != INVALID_HANDLE_VALUE) CloseHandle(errors_);
}

// A zero-time wait: true only once the process has ended.
bool EditorSession::Exited() const {
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
}

// ReadWhole gives an empty string for a session that was not captured.
std::string EditorSession::Output() {
    return ReadWhole(output_);
}

std::string EditorSession::Errors() {
    return ReadWhole(errors_);
}

// True while any visible window of the dialog class belongs to the program.
bool EditorSession::BoxShown() const {
    return FindTopWindow(process_.dwProcessId, L"#32770", nullptr) != nullptr;
}

// Gives nullopt when the program has not ended within the timeout, otherwise its exit code.
std::optional<DWORD> EditorSession::WaitForExit(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

// Asks about the program's first thread, the one CreateProcessW reported; null when the query
// fails or nothing has the focus.
HWND EditorSession::FocusedWindow() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
}

// Read through WindowText, whose messages reach the other process's edit control.
std::wstring EditorSession::EditorText() const {
    return WindowText(memo);
}

void EditorSession::SetEditorText(const std::wstring& text) {
    SendMessageW(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Every noted box's text, in the order the boxes came up.
std::vector<std::wstring> EditorSession::BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const SeenBox& box : boxes) texts.push_back(box.text);
    return texts;
}

// Notices and Questions split boxes by IsQuestion, so each box lands in exactly one of the two
// lists.
std::vector<std::wstring> EditorSession::Notices() const {
    std::vector<std::wstring> texts;
    for (const SeenBox& box : boxes) {
        if (!box.IsQuestion()) texts.push_back(box.text);
    }
    return texts;
}

std::vector<std::wstring> EditorSession::Questions() const {
    std::vector<std::wstring> texts;
    for (const SeenBox& box : boxes) {
        if (box.IsQuestion()) texts.push_back(box.text);
    }
    return texts;
}

// A sent message waits for its handler, and a handler that opens a modal box would wait for that
// box. The click therefore runs on another thread while this one answers the boxes. Down and up go
// to client point (5, 5), inside the button. On false, leaving the function destroys the
// std::async future, which still waits for both sends to return or time out.
bool EditorSession::Click(HWND button) {
    // Sent from a thread of its own, the click returns when the command has
    // ended, while this thread answers the dialogs that it brings up.
    auto clicked = std::async(std::launch::async, [button] {
        const LPARAM inside = MAKELPARAM(5, 5);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside, SMTO_NORMAL,
                            static_cast<UINT>(std::chrono::milliseconds(kCommandTimeout).count()),
                            &result);
        SendMessageTimeoutW(button, WM_LBUTTONUP, 0, inside, SMTO_NORMAL,
                            static_cast<UINT>(std::chrono::milliseconds(kCommandTimeout).count()),
                            &result);
    });
    return AnswerUntil([&] { return clicked.wait_for(0ms) == std::future_status::ready; });
}

// Gives the handler's result, for example TRUE from WM_QUERYENDSESSION, or nullopt when the send
// fails or times out, or when the answering loop gives up first.
std::optional<LRESULT> EditorSession::Send(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto sent = std::async(std::launch::async, [=] {
        DWORD_PTR result = 0;
        const LRESULT done = SendMessageTimeoutW(
            window, message, wParam, lParam, SMTO_NORMAL,
            static_cast<UINT>(std::chrono::milliseconds(kCommandTimeout).count()), &result);
        return done != 0 ? std::optional<LRESULT>(static_cast<LRESULT>(result)) : std::nullopt;
    });
    if (!AnswerUntil([&] { return sent.wait_for(0ms) == std::future_status::ready; }))
        return std::nullopt;
    return sent.get();
}

// done is consulted only while no dialog is up, so a command is not taken as finished while a box
// it raised still waits. handled keeps a dialog from being answered twice while it closes.
bool EditorSession::AnswerUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    std::vector<HWND> handled;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        HWND dialog = FindTopWindow(process_.dwProcessId, L"#32770", nullptr);
        if (dialog == nullptr) {
            if (done()) return true;
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (std::find(handled.begin(), handled.end(), dialog) != handled.end()) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        // Its controls are made and filled before it is shown; give it the
        // moment to take the focus.
        std::this_thread::sleep_for(100ms);
        handled.push_back(dialog);
        // A dialog with a name box is an open dialog; every other dialog is taken for a message
        // box.
        if (NameBoxOf(dialog) != nullptr) {
            AnswerOpenDialog(dialog);
        } else {
            NoteAndAnswerBox(dialog);
        }
        // A closed dialog's handle may come back for the next one.
        WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s);
        handled.clear();
    }
}

// The name the dialog offers is recorded before anything is typed. dialogAnswers are used first
// in, first out, and when none is left the dialog is cancelled through the Cancel button's
// WM_COMMAND.
void EditorSession::AnswerOpenDialog(HWND dialog) {
    HWND nameBox = NameBoxOf(dialog);
    offeredNames.push_back(WindowText(nameBox));
    std::optional<std::wstring> answer;
    if (!dialogAnswers.empty()) {
        answer = dialogAnswers.front();
        dialogAnswers.pop_front();
    }
    if (!answer) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return;
    }
    // The name is sent, not posted, so that it is in the box before the posted OK click is
    // handled.
    SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->c_str()));
    PostClick(GetDlgItem(dialog, IDOK));
}

// Builds the box's record before answering it: the title, the texts of the visible statics joined
// by "\n" in the order of the walk, whether an icon static holds an icon, and the captions of the
// visible push buttons, with the default one.
void EditorSession::NoteAndAnswerBox(HWND dialog) {
    SeenBox box;
    box.title = WindowText(dialog);
    std::vector<std::pair<std::wstring, HWND>> buttons;
    for (HWND child : ChildrenOf(dialog)) {
        const std::wstring className = ClassOf(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (!(style & WS_VISIBLE)) continue;
        if (className == L"Static") {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                box.hasIcon = box.hasIcon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            } else if (const std::wstring text = WindowText(child); !text.empty()) {
                if (!box.text.empty()) box.text += L"\n";
                box.text += text;
            }
        } else if (IsVisibleButton(child)) {
            const std::wstring caption = WindowText(child);
            box.buttons.push_back(caption);
            buttons.emplace_back(caption, child);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box.defaultButton = caption;
        }
    }
    // The box is recorded before it is answered, so boxes holds it even when the answer goes
    // wrong.
    boxes.push_back(box);

    // A notice with no queued dismissal is clicked on OK. A question takes the next queued answer,
    // then standingAnswer (which is never used up), and otherwise it is counted in
    // unexpectedQuestions and escaped. A queued dismissal that clicks is always turned into a
    // click on OK.
    Answer answer = Dismissal::kClick;
    answer.button = L"OK";
    if (box.IsQuestion()) {
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        } else if (standingAnswer) {
            answer = *standingAnswer;
        } else {
            ++unexpectedQuestions;
            answer = Dismissal::kEscape;
        }
    } else if (!dismissals.empty()) {
        answer = dismissals.front();
        dismissals.pop_front();
        if (answer.how == Dismissal::kClick) answer.button = L"OK";
    }
    // When captions repeat, the last button with the caption is the one clicked.
    HWND button = nullptr;
    for (const auto& [caption, handle] : buttons) {
        if (caption == answer.button) button = handle;
    }
    // Keys go to the control with the focus, a button of the box.
    GUITHREADINFO info{};
    // Falls back to the dialog itself when the focus is outside it or the query fails.
    info.cbSize = sizeof info;
    HWND focused = dialog;
    if (GetGUIThreadInfo(process_.dwThreadId, &info) && IsChild(dialog, info.hwndFocus))
        focused = info.hwndFocus;
    switch (answer.how) {
        case Dismissal::kClick:
            // A button that the box lacks leaves the box up: the test that
            // asked for it fails on the time it takes.
            if (button != nullptr) PostClick(button);
            break;
        case Dismissal::kEnter:
            PostKey(focused, VK_RETURN);
            break;
        case Dismissal::kEscape:
            PostKey(focused, VK_ESCAPE);
            break;
        // SC_CLOSE acts as the close button of the title bar.
        case Dismissal::kCloseButton:
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
}

// The first visible tooltip window of the program, or empty text when none is up.
std::wstring EditorSession::ShownTip() const {
    HWND tip = FindTopWindow(process_.dwProcessId, L"tooltips_class32", nullptr);
    return tip != nullptr ? WindowText(tip) : std::wstring();
}

// Moves the real cursor of the desktop. For a window spanning x 100 to 200 and y 50 to 70, the
// middle is (150, 60), so the cursor goes to (149, 60) and then to (150, 60).
void EditorSession::Hover(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    // Onto the window from one pixel beside its middle, so that the window
    // sees the mouse move over it.
    SetCursorPos(middle.x - 1, middle.y);
    SetCursorPos(middle.x, middle.y);
}

// Modifiers go down in order and up in reverse around the key, so Ctrl and Alt with Escape gives
// Ctrl down, Alt down, Escape down, Escape up, Alt up, Ctrl up. SendInput delivers to the
// foreground window, which is why the form is brought forward first.
void EditorSession::PressKey(WORD key, const std::vector<WORD>& modifiers) {
    std::vector<INPUT> inputs;
    const auto add = [&](WORD virtualKey, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (WORD modifier : modifiers) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        add(*modifier, KEYEVENTF_KEYUP);
    SetForegroundWindow(form);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// KEYEVENTF_UNICODE carries each UTF-16 unit in wScan with no virtual key, as a down and an up; a
// character outside the basic plane goes as its two surrogate units.
void EditorSession::Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : text) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = unit;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    }
    SetForegroundWindow(form);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Walks up to the first ancestor that accepts dropped files, carrying the point (20, 20) into each
// parent's client coordinates so that pt is relative to the window that takes the drop. Gives
// false when no ancestor accepts.
bool EditorSession::DropFiles(HWND window, const std::vector<std::wstring>& paths) {
    POINT point{20, 20};
    while (window != nullptr && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
        MapWindowPoints(window, GetParent(window), &point, 1);
        window = GetParent(window);
    }
    if (window == nullptr) return false;
    // The block of a drop as the shell makes it: a DROPFILES header, then the
    // names, each ended by a NUL, and one more NUL.
    DROPFILES header{};
    // pFiles is the offset of the names, right after the header, and fWide marks them as UTF-16.
    // For the paths a and b the names are a, NUL, b, NUL, NUL: 5 units, 10 bytes after the header.
    header.pFiles = sizeof header;
    header.pt = point;
    header.fWide = TRUE;
    std::wstring names;
    for (const std::wstring& path : paths) names += path + L'\0';
    names += L'\0';
    std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
    std::copy_n(reinterpret_cast<const char*>(&header), sizeof header, block.data());
    std::copy_n(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t),
                block.data() + sizeof header);
    // A drop's handle is global memory of the program that takes it: the
    // shell makes it there. A block at an address of that program's own
    // serves as such memory that does not move.
    void* remote = CopyIntoProgram(block.data(), block.size());
    // True only when the copy into the program and the post both succeed.
    return remote != nullptr &&
           PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

// The new DPI goes as both X and Y in wParam, and lParam points to the program's own copy of the
// suggested rectangle.
bool EditorSession::ChangeDpi(int dpi, const RECT& suggested) {
    // Posted, not sent: a message the system does not know to carry between
    // programs goes with its pointer as it is.
    void* remote = CopyIntoProgram(&suggested, sizeof suggested);
    return remote != nullptr && PostMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                             reinterpret_cast<LPARAM>(remote));
}

// The block is committed read-write in the program and stays allocated there. Gives null when
// either the allocation or the write fails.
void* EditorSession::CopyIntoProgram(const void* data, std::size_t size) {
    void* remote =
        VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return nullptr;
    if (!WriteProcessMemory(process_.hProcess, remote, data, size, nullptr)) return nullptr;
    return remote;
}

// Pixels are stored row by row from the top, 3 bytes each; with width 10, pixel (2, 1) starts at
// (1 * 10 + 2) * 3 = 36.
COLORREF Screenshot::Pixel(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
}

namespace {

// Wine's own bridges between its drive letters and the machine's paths.
using UnixNameOf = char* (*)(const wchar_t*);
using DosNameOf = wchar_t* (*)(const char*);

// Wine exports its path bridges from kernel32; elsewhere the lookup finds nothing and gives null.
template <typename Function>
Function WineFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// Wine allocates the name on the process heap, so it is freed there once copied. Gives empty text
// when the bridge is missing or the conversion fails.
std::wstring DosPathOf(const std::string& unixPath) {
    const auto dosNameOf = WineFunction<DosNameOf>("wine_get_dos_file_name");
    if (dosNameOf == nullptr) return {};
    wchar_t* name = dosNameOf(unixPath.c_str());
    if (name == nullptr) return {};
    std::wstring path = name;
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// UTF-8 never needs more UTF-16 units than it has bytes, so a buffer of text.size() units is
// enough; it is then cut to the count written.
std::wstring FromUtf8(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    return wide;
}

// Single quotes make sh take the text literally; each quote inside becomes '\'' (close, an escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A binary PPM (P6) with 255 as its largest value, as ImageMagick writes it.
std::optional<Screenshot> ReadPpm(const std::wstring& path) {
    // The header is four tokens, and the single get() skips the one whitespace byte before the
    // pixel data. Then exactly width * height * 3 bytes are read, and a shorter file gives
    // nullopt.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::string magic;
    int maximum = 0;
    Screenshot shot;
    file >> magic >> shot.width >> shot.height >> maximum;
    file.get();
    if (!file || magic != "P6" || maximum != 255 || shot.width <= 0 || shot.height <= 0)
        return std::nullopt;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    file.read(reinterpret_cast<char*>(shot.rgb.data()),
              static_cast<std::streamsize>(shot.rgb.size()));
    if (!file) return std::nullopt;
    return shot;
}

}  // namespace

// Reads the picture back from the PPM and leaves the PNG behind. Any failure gives nullopt with
// the reason in error.
std::optional<Screenshot> TakeScreenshot(const std::string& pngPath, std::string& error) {
    if (WineFunction<UnixNameOf>("wine_get_unix_file_name") == nullptr) {
        error = "the screen can be photographed under Wine only";
        return std::nullopt;
    }
    // The folder is the PNG path up to its last '/', and it is made in case it is missing.
    const std::string folder = pngPath.substr(0, pngPath.rfind('/'));
    const std::string ppmPath = pngPath + ".ppm";
    const std::string scriptPath = pngPath + ".sh";
    const std::wstring ppmDosPath = DosPathOf(ppmPath);
    const std::wstring scriptDosPath = DosPathOf(scriptPath);
    CreateDirectoryW(DosPathOf(folder).c_str(), nullptr);
    // A PPM left from an earlier shot is removed first, so that only a fresh one can signal that
    // the shot is done.
    DeleteFileW(ppmDosPath.c_str());
    {
        // The photograph lands whole or not at all: the pixels for this
        // program to read appear last.
        std::ofstream script(std::filesystem::path(scriptDosPath), std::ios::binary);
        script << "import -window root -depth 8 ppm:" << ShellQuoted(ppmPath + ".part")
               << " && convert ppm:" << ShellQuoted(ppmPath + ".part") << ' '
               << ShellQuoted(pngPath) << " && mv " << ShellQuoted(ppmPath + ".part") << ' '
               << ShellQuoted(ppmPath) << '\n';
    }
    // Wine starts a program of the machine that it is given by its own path;
    // it gives no handle to wait on, so the finished file is the signal.
    std::wstring commandLine = L"/bin/sh \"" + FromUtf8(scriptPath) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = "cannot start /bin/sh to run ImageMagick's import";
        return std::nullopt;
    }
    // There is nothing to wait on, so the handles are closed at once.
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    // Polls for up to 30 s for the PPM that the script's final mv makes appear.
    if (!WaitUntil(
            [&] { return GetFileAttributesW(ppmDosPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
            std::chrono::seconds(30))) {
        error = "ImageMagick's import wrote no picture of the screen (is it installed?)";
        return std::nullopt;
    }
    std::optional<Screenshot> shot = ReadPpm(ppmDosPath);
    // The PPM and the script are removed after the read, whether it worked or not.
    DeleteFileW(ppmDosPath.c_str());
    DeleteFileW(scriptDosPath.c_str());
    if (!shot) error = "the picture of the screen cannot be read";
    return shot;
}
