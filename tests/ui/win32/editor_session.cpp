/*
 * Starts the editor program as a child process, finds its main window and controls, and works them
 * from outside. Launch creates the process with its %APPDATA% pointed at a kept folder and, when
 * asked, with its output and error streams written to temporary files; FindWindows then waits for
 * the form and picks out its memo, bar, Load and Save buttons. Click and Send deliver messages
 * from a worker thread while the calling thread keeps going. The destructor closes the program and
 * ends it by force when it does not go.
 */
#include "editor_session.h"

#include <future>

#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;

// A command that runs longer than this is taken for hung.
constexpr auto kCommandTimeout = 60s;

}  // namespace

std::wstring EditorProgramPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"syscfg-editor.exe";
}

EditorSession::EditorSession() {
    Launch({});
    FindWindows();
}

EditorSession::EditorSession(const Start& start) {
    Launch(start);
    // With captured streams or a detached process no window is looked for, so form stays null and
    // started() is false.
    if (!start.capture && !start.detached) FindWindows();
}

void EditorSession::FindWindows() {
    if (process_.hProcess == nullptr) return;
    WaitForInputIdle(process_.hProcess, 20000);
    HWND window = nullptr;
    // Stops early when the program has already exited, so a program that dies at start does not
    // use up the whole wait.
    WaitUntil([&] {
        window = FindTopWindow(process_.dwProcessId, L"TSysCfgForm", nullptr);
        return window != nullptr || Exited();
    });
    if (window == nullptr) return;
    memo = FindChild(window, L"Edit");
    bar = FindChild(window, L"TrkVistaPanel");
    load = FindChild(window, L"TrkGlassButton", L"Load");
    save = FindChild(window, L"TrkGlassButton", L"Save");
    // The form is set last, so started() turns true only after its children have been looked up.
    form = window;
}

namespace {

// A file in the temporary folder that a started program writes as one of its
// standard streams; it goes when the last handle to it is closed.
HANDLE StreamFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"syscfg-driver-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    // The handle is inheritable so that the child, started with handle inheritance in Launch,
    // writes to the same file; the file is deleted once both processes have closed their handles.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

std::string ReadWhole(HANDLE file) {
    std::string text;
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return text;
    // The child writes through an inherited handle to the same file object, which leaves the
    // shared position at the end, so reading must start again from the beginning.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD read = 0;
    // Stops on a failed read or on a zero-byte read at end of file.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

}  // namespace

void EditorSession::Launch(const Start& start) {
    std::wstring commandLine = L"\"" + EditorProgramPath() + L"\"";
    if (!start.arguments.empty()) commandLine += L" " + start.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (start.capture) {
        output_ = StreamFile(L"out");
        errors_ = StreamFile(L"err");
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = output_;
        startup.hStdError = errors_;
    }
    std::wstring kept = start.keptFolder;
    // With no folder given, a new value emplaced in keptFolder_ supplies the folder.
    if (kept.empty()) kept = keptFolder_.emplace().path().wstring();
    // The program takes its %APPDATA% from this program's environment.
    wchar_t appData[MAX_PATH] = {};
    // Saved because the variable is changed only while the child is created; the child copies the
    // environment at start, so it can be put back right after.
    const DWORD appDataLength = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    SetEnvironmentVariableW(L"APPDATA", kept.c_str());
    // Handles are inherited only when capturing. commandLine.data() is passed because
    // CreateProcessW may write into the buffer. On failure hProcess stays null, and WhyNotStarted
    // reports the saved error.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, start.capture ? TRUE : FALSE,
                        start.detached ? DETACHED_PROCESS : 0, nullptr,
                        start.folder.empty() ? nullptr : start.folder.c_str(), &startup, &process_))
        launchError_ = GetLastError();
    SetEnvironmentVariableW(L"APPDATA",
                            appDataLength > 0 && appDataLength < MAX_PATH ? appData : nullptr);
}

std::string EditorSession::WhyNotStarted() {
    if (process_.hProcess == nullptr)
        return "the program could not be started (error " + std::to_string(launchError_) + ")";
    // A zero timeout only asks whether the program has already ended.
    if (const std::optional<DWORD> code = WaitForExit(std::chrono::milliseconds(0)))
        return "the program ended before its window appeared, with exit code " +
               std::to_string(*code);
    return "the program's window did not appear";
}

EditorSession::~EditorSession() {
    if (process_.hProcess != nullptr) {
        if (!Exited()) {
            // Posted rather than sent, so this thread cannot block on a program that does not
            // answer.
            if (form != nullptr) PostMessageW(form, WM_CLOSE, 0, 0);
            // A question about unsaved edits that no test asked for: the
            // program is ended at once.
            WaitUntil([&] { return Exited() || BoxShown(); }, 10s);
            if (!Exited()) {
                TerminateProcess(process_.hProcess, 1);
                // Waits for the termination to finish before the handles are closed.
                WaitForSingleObject(process_.hProcess, 10000);
            }
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    if (output_ != nullptr && output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    if (errors_ != nullptr && errors_ != INVALID_HANDLE_VALUE) CloseHandle(errors_);
}

bool EditorSession::Exited() const {
    // A process handle is signalled once the process has ended.
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
}

std::string EditorSession::Output() {
    return ReadWhole(output_);
}

std::string EditorSession::Errors() {
    return ReadWhole(errors_);
}

bool EditorSession::BoxShown() const {
    // #32770 is the system window class of dialogs and message boxes.
    return FindTopWindow(process_.dwProcessId, L"#32770", nullptr, standingDialogs) != nullptr;
}

HWND EditorSession::OwnedDialog() const {
    return FindTopWindow(process_.dwProcessId, L"#32770", form, standingDialogs);
}

std::optional<DWORD> EditorSession::WaitForExit(std::chrono::milliseconds timeout) {
    // Gives nothing on a timeout and on a failed wait alike.
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

HWND EditorSession::FocusedWindow() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetGUIThreadInfo reads the focus of the editor's primary thread from another process, where
    // GetFocus would only see this thread.
    if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
}

std::wstring EditorSession::EditorText() const {
    return WindowText(memo);
}

void EditorSession::SetEditorText(const std::wstring& text) {
    SendMessageW(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::vector<std::wstring> EditorSession::BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const SeenBox& box : boxes) texts.push_back(box.text);
    return texts;
}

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

bool EditorSession::Click(HWND button) {
    // Sent from a thread of its own, the click returns when the command has
    // ended, while this thread answers the dialogs that it brings up.
    auto clicked = std::async(std::launch::async, [button] {
        // Client coordinates (5, 5) lie inside the button. Each send waits up to kCommandTimeout
        // for the button's thread, and the future is ready only once both have returned.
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

std::optional<LRESULT> EditorSession::Send(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto sent = std::async(std::launch::async, [=] {
        DWORD_PTR result = 0;
        const LRESULT done = SendMessageTimeoutW(
            window, message, wParam, lParam, SMTO_NORMAL,
            static_cast<UINT>(std::chrono::milliseconds(kCommandTimeout).count()), &result);
        // SendMessageTimeoutW returns zero on failure or timeout, which becomes nothing; otherwise
        // the window's reply is passed back.
        return done != 0 ? std::optional<LRESULT>(static_cast<LRESULT>(result)) : std::nullopt;
    });
    // When this gives up, the future from std::async is destroyed without get(), and its
    // destructor still waits for the worker thread to finish.
    if (!AnswerUntil([&] { return sent.wait_for(0ms) == std::future_status::ready; }))
        return std::nullopt;
    return sent.get();
}
