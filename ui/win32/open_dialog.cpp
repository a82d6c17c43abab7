#include "ui/win32/open_dialog.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <vector>

#include "ui/win32/win32_settings.h"

namespace {

// Holds one reference to a COM object and gives it back at the end.
template <typename Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (object_ != nullptr) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return object_; }
    Interface& operator*() const { return *object_; }
    Interface** Receive() { return &object_; }

  private:
    Interface* object_ = nullptr;
};

// A string that the shell allocated for us.
class ShellString {
  public:
    ~ShellString() { CoTaskMemFree(text_); }
    wchar_t** Receive() { return &text_; }
    std::u16string Text() const { return text_ != nullptr ? FromWide(text_) : std::u16string(); }

  private:
    wchar_t* text_ = nullptr;
};

std::u16string NameOf(IShellItem& item) {
    ShellString name;
    if (SUCCEEDED(item.GetDisplayName(SIGDN_FILESYSPATH, name.Receive()))) return name.Text();
    ShellString displayName;
    if (SUCCEEDED(item.GetDisplayName(SIGDN_NORMALDISPLAY, displayName.Receive())))
        return displayName.Text();
    return {};
}

}  // namespace

bool TOpenDialog::Execute(HWND owner) {
    if (const std::optional<bool> confirmed = ExecuteItemDialog(owner)) return *confirmed;
    return ExecuteClassicDialog(owner);
}

std::optional<bool> TOpenDialog::ExecuteItemDialog(HWND owner) {
    // The dialog is a COM object of the shell, which wants a single-threaded
    // apartment on the window's thread: COM comes up with the first dialog,
    // not with the window, and stays for the run.
    static const HRESULT com =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return std::nullopt;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.Receive()))))
        return std::nullopt;
    // None of the dialog's options: it lists every file and takes any name,
    // also of a file or folder that does not exist; the reader then says
    // what is missing.
    dialog->SetOptions(0);
    if (!FileName.empty()) dialog->SetFileName(ToWide(FileName).c_str());
    if (FAILED(dialog->Show(owner))) return false;

    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.Receive()))) return false;
    std::u16string chosen = NameOf(*item);
    if (chosen.empty()) return false;
    FileName = std::move(chosen);
    return true;
}

bool TOpenDialog::ExecuteClassicDialog(HWND owner) {
    // Room for the longest path that Windows knows.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring start = ToWide(FileName);
    start.copy(name.data(), std::min(start.size(), name.size() - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog)) return false;
    FileName = FromWide(name.data());
    return true;
}
