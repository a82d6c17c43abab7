// The Windows program's Save, for syscfg-bench-win32 to time under Wine: the
// real window on the real commands, with a file loaded as the user loads it,
// and beside it the least that makes the same bytes durable.
//
//   syscfg-bench-win32-save.exe FILE
//
// Loads FILE into the window and checks a first Save and a first floor,
// then answers one request a line on its standard input:
//   hello   "ready", once all that has gone well
//   save    the Save button's handler (the editor's lines, the checks, the
//           writer), until its closing notice
//   floor   the durable replace: the same bytes written into a new file
//           beside FILE, flushed, and moved over a file of its own with
//           MoveFileExW, written through
// each with its seconds, or "error" and what went wrong. It ends at the end
// of its input.
#include <windows.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/win32/sysEditor.h"
#include "ui/win32/win32_settings.h"
#include "ui/window_shell.h"

namespace {

std::u16string lastNotice;
std::string lastError;

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + " (" + std::to_string(GetLastError()) + ")");
}

std::string ReadAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Failure("cannot open " + ToUtf8(FromWide(path)));
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != bytes.size()) throw Failure("cannot read " + ToUtf8(FromWide(path)));
    return bytes;
}

// Write, flush, and one move over the target that returns once the move is
// on the disk.
void DurableReplace(const std::wstring& target, const std::string& bytes) {
    const std::wstring fresh = target + L".new";
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Failure("cannot create the floor's file");
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok) throw Failure("cannot write the floor's file");
    if (!MoveFileExW(fresh.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Failure("cannot move the floor's file");
}

class Seconds {
  public:
    Seconds() {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&start_);
    }
    double Elapsed() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start_.QuadPart) /
               static_cast<double>(frequency_.QuadPart);
    }

  private:
    LARGE_INTEGER frequency_;
    LARGE_INTEGER start_;
};

// Runs what the window has posted to itself.
void RunMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class SaveServer {
  public:
    explicit SaveServer(const std::wstring& path)
        : path_(path), floorPath_(path + L".floor"), bytes_(ReadAll(path)) {
        // No game runs here.
        form_ = std::make_unique<TSysCfgForm>([] { return false; });
        form_->Show(SW_SHOWNORMAL);
        form_->OpenFiles({FromWide(path)});
        RunMessages();
        Check("the load");
        if (GetWindowTextLengthW(form_->Memo1) == 0)
            throw std::runtime_error("the window shows nothing after the load");
        TimeSave();
        if (ReadAll(path_) != bytes_)
            throw std::runtime_error("the Save does not give the file's bytes back");
        TimeFloor();
        if (ReadAll(floorPath_) != bytes_)
            throw std::runtime_error("the floor does not write the file's bytes");
    }

    double TimeSave() {
        lastNotice.clear();
        const Seconds seconds;
        form_->bSaveClick(form_->bSave.Handle());
        const double elapsed = seconds.Elapsed();
        Check("the Save");
        if (lastNotice != kSavedNotice)
            throw std::runtime_error("the Save said: " + ToUtf8(lastNotice));
        return elapsed;
    }

    double TimeFloor() {
        const Seconds seconds;
        DurableReplace(floorPath_, bytes_);
        return seconds.Elapsed();
    }

  private:
    static void Check(const char* what) {
        if (!lastError.empty()) throw std::runtime_error(std::string(what) + ": " + lastError);
    }

    std::wstring path_;
    std::wstring floorPath_;
    std::string bytes_;
    std::unique_ptr<TSysCfgForm> form_;
};

void Answer(const std::string& line) {
    std::cout << line << std::endl;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        Answer("error: give the file to save");
        return 2;
    }
    SetNoticePresenter([](std::u16string_view text) { lastNotice = text; });
    SetErrorReporter([](const std::exception& error) { lastError = error.what(); });
    TSysCfgForm::RegisterWindowClasses(GetModuleHandleW(nullptr));
    try {
        SaveServer server(argv[1]);
        for (std::string request; std::getline(std::cin, request);) {
            if (!request.empty() && request.back() == '\r') request.pop_back();
            if (request == "hello") {
                Answer("ready");
            } else if (request == "save") {
                Answer(std::to_string(server.TimeSave()));
            } else if (request == "floor") {
                Answer(std::to_string(server.TimeFloor()));
            } else {
                Answer("error: no such request: " + request);
            }
        }
    } catch (const std::exception& error) {
        Answer(std::string("error: ") + error.what());
        return 1;
    }
    return 0;
}
