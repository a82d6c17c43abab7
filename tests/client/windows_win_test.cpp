// The walk over real top-level windows that the test makes. Under Wine they
// live on an X server of the test's own (cmake/wine-run.sh starts it).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "client/client_detection.h"

namespace {

constexpr wchar_t kClassName[] = L"SyscfgClientTestWindow";

class ClientWindowTest : public ::testing::Test {
  protected:
    // Registered once for the suite; DefWindowProcW answers every message, so the windows need no
    // procedure of their own.
    static void SetUpTestSuite() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
    }

    // Reverse order destroys a child, made after its parent, before the parent that would take it
    // along.
    void TearDown() override {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) DestroyWindow(*it);
    }

    // A top-level window, shown or hidden, put at the top of the Z order.
    HWND MakeWindow(const std::wstring& title, bool shown = true, HWND parent = nullptr) {
        // A child window, which the walk must not reach, or a top-level one; without WS_VISIBLE it
        // stays hidden until shown.
        const DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
        const HWND window = CreateWindowExW(0, kClassName, title.c_str(), style, 10, 10, 200, 100,
                                            parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr) << "cannot make a window: error " << GetLastError();
        if (window == nullptr) return nullptr;
        windows_.push_back(window);
        if (shown) ShowWindow(window, SW_SHOWNOACTIVATE);
        // Only the Z order of top-level windows decides which match the walk meets first.
        if (!parent) Raise(window);
        return window;
    }

    static void Raise(HWND window) {
        // Changes only the place in the Z order: no move, no resize, no activation.
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

  private:
    std::vector<HWND> windows_;
};

HWND FoundWindow() {
    // The found id as a window handle, null when no window matched.
    return reinterpret_cast<HWND>(FindClientWindow().id());
}

TEST_F(ClientWindowTest, WindowsOfOtherTitlesAreNoClient) {
    MakeWindow(L"Notepad");
    // Hidden and close to the name, so neither being hidden nor the hyphen may make a match.
    MakeWindow(L"AION-Client", false);
    MakeWindow(L"");
    EXPECT_EQ(FoundWindow(), nullptr);
    EXPECT_FALSE(IsClientRunning());
}

TEST_F(ClientWindowTest, AShownWindowNamingTheClientIsFound) {
    const HWND client = MakeWindow(L"Index of /games/Aion Client/ - Browser");
    MakeWindow(L"Notepad");
    // The matching window is found though Notepad, made later, lies above it.
    EXPECT_EQ(FoundWindow(), client);
    EXPECT_TRUE(IsClientRunning());
}

TEST_F(ClientWindowTest, AHiddenWindowCountsTheSame) {
    const HWND client = MakeWindow(L"AION CLIENT", false);
    ASSERT_FALSE(IsWindowVisible(client));
    EXPECT_EQ(FoundWindow(), client);
}

TEST_F(ClientWindowTest, TheHighestOfSeveralIsFound) {
    const HWND lower = MakeWindow(L"aion client (1)");
    // Made later, the hidden window lies above the other and wins; raising the lower one turns the
    // answer round.
    const HWND higher = MakeWindow(L"AION Client (2)", false);
    MakeWindow(L"Notepad");
    EXPECT_EQ(FoundWindow(), higher);
    Raise(lower);
    EXPECT_EQ(FoundWindow(), lower);
}

// GetWindowTextW reads at most 254 characters of a title.
TEST_F(ClientWindowTest, OnlyTheFirst254CharactersOfATitleCount) {
    // 244 x's plus the 11 units of the name reach unit 255, one past the part that is read.
    const HWND beyond = MakeWindow(std::wstring(244, L'x') + L"AION Client");
    EXPECT_EQ(FoundWindow(), nullptr);
    DestroyWindow(beyond);
    const HWND within = MakeWindow(std::wstring(243, L'x') + L"AION Client");
    EXPECT_EQ(FoundWindow(), within);
}

TEST_F(ClientWindowTest, ChildWindowsAreNotWalked) {
    const HWND parent = MakeWindow(L"Launcher");
    // The matching title sits on a child of a non-matching top-level window.
    MakeWindow(L"AION Client", true, parent);
    EXPECT_EQ(FoundWindow(), nullptr);
}

}  // namespace
