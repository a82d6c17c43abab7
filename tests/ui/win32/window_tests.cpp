// The editor program started under Wine on a private X display and worked
// from outside, as a person works it: its start state, its keys, the Load
// and Save commands through the real open dialog and message boxes, and the
// bytes that reach the disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "editor_driver.h"
#include "window_test_support.h"

// Places of windows, compared and printed; RECT is declared in the global
// namespace, where lookup finds these.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom
         << ")";
}

namespace {

using namespace std::chrono_literals;

TEST_F(EditorWindowTest, StartsCentredWithAnEmptyFocusedEditorAndSaveDisabled) {
    EXPECT_EQ(WindowText(editor.form), kCaption);
    RECT client{};
    GetClientRect(editor.form, &client);
    EXPECT_EQ(client, (RECT{0, 0, 648, 337}));
    RECT frame{};
    GetWindowRect(editor.form, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, 648, 27}));
    EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, 57, 27}));
    EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{57, 0, 116, 27}));
    EXPECT_EQ(PlaceIn(editor.memo, editor.form), (RECT{0, 27, 648, 337}));
    EXPECT_TRUE(IsWindowEnabled(editor.load));
    EXPECT_FALSE(IsWindowEnabled(editor.save));

    EXPECT_TRUE(editor.EditorText().empty());
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);
    const LONG style = GetWindowLongW(editor.memo, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL) << "no horizontal scroll bar";
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "long lines scroll instead of wrapping";
    EXPECT_FALSE(style & ES_READONLY);
    EXPECT_GE(static_cast<DWORD>(SendMessageW(editor.memo, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
}

TEST_F(EditorWindowTest, SaveTakesNoClicksBeforeALoad) {
    editor.SetEditorText(L"typed");
    ClickSave();
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), L"typed");
}

TEST_F(EditorWindowTest, ResizingKeepsTheBarAndTheButtonsAtTheirSizes) {
    RECT frame{};
    GetWindowRect(editor.form, &frame);
    RECT client{};
    GetClientRect(editor.form, &client);
    SetWindowPos(editor.form, nullptr, 0, 0, frame.right - frame.left + 252,
                 frame.bottom - frame.top + 163, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(WaitUntil([&] {
        GetClientRect(editor.form, &client);
        return client.right == 900;
    }));
    EXPECT_EQ(client, (RECT{0, 0, 900, 500}));
    EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, 900, 27}));
    EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, 57, 27}));
    EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{57, 0, 116, 27}));
    EXPECT_EQ(PlaceIn(editor.memo, editor.form), (RECT{0, 27, 900, 500}));
}

TEST_F(EditorWindowTest, TabInsertsNothingAndKeepsTheFocusInTheEditor) {
    editor.Type(L"a");
    editor.PressKey(VK_TAB);
    editor.PressKey(VK_TAB, {VK_SHIFT});
    editor.Type(L"b");
    EXPECT_TRUE(WaitUntil([&] { return editor.EditorText() == L"ab"; }, 10s))
        << Narrow(editor.EditorText());
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);
}

// The program file's resources, as Windows reads them before the program
// runs: the manifest decides the rights it starts with and the code page of
// system.cfg.
TEST(ProgramFileTest, CarriesItsIconManifestAndVersion) {
    HMODULE program = LoadLibraryExW(EditorProgramPath().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    const auto resource = [&](const wchar_t* name, const wchar_t* type) {
        HRSRC found = FindResourceW(program, name, type);
        if (found == nullptr) return std::string();
        const auto* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
        return std::string(data, SizeofResource(program, found));
    };

    // One image of 64 × 64 pixels at 32 bits per pixel.
    const std::string iconGroup = resource(L"MAINICON", RT_GROUP_ICON);
    ASSERT_EQ(iconGroup.size(), 6u + 14u);
    EXPECT_EQ(iconGroup[4], 1) << "images";
    EXPECT_EQ(static_cast<unsigned char>(iconGroup[6]), 64u) << "width";
    EXPECT_EQ(static_cast<unsigned char>(iconGroup[7]), 64u) << "height";
    EXPECT_EQ(iconGroup[12], 32) << "bits per pixel";

    const std::string manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos)
        << "Windows 10 and 11 named as supported";
    EXPECT_EQ(manifest.find("<activeCodePage"), std::string::npos)
        << "the ANSI code page stays the system's";

    const std::string version = resource(MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_GE(version.size(), 40 + sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed{};
    std::copy_n(version.data() + 40, sizeof fixed, reinterpret_cast<char*>(&fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(1, 1)) << "version 1.1";
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    FreeLibrary(program);
}

// The program scales its window itself: the system reads from its manifest
// that it is aware of each monitor's dots per inch, in the words of each
// system from Vista on.
TEST(ProgramFileTest, DeclaresItselfAwareOfEachMonitorsDpi) {
    ACTCTXW description{};
    description.cbSize = sizeof description;
    description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    const std::wstring program = EditorProgramPath();
    description.lpSource = program.c_str();
    description.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&description);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest cannot be read";
    const auto setting = [&](const wchar_t* space, const wchar_t* name) {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context, space, name, value, 64, &written))
            return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor")
        << "Windows 10 1703 and later";
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm")
        << "per monitor on Windows 8.1, aware of the screen's resolution before";
    ReleaseActCtx(context);
}

TEST(EditorEndTest, EscapeWithAnyModifiersClosesAtOnceWithoutAQuestion) {
    const std::pair<const char*, std::vector<WORD>> cases[] = {
        {"Escape", {}},
        {"Shift+Escape", {VK_SHIFT}},
        {"Ctrl+Alt+Escape", {VK_CONTROL, VK_MENU}},
    };
    for (const auto& [name, modifiers] : cases) {
        SCOPED_TRACE(name);
        EditorSession editor;
        ASSERT_TRUE(editor.started());
        editor.Type(L"unsaved");
        ASSERT_TRUE(WaitUntil([&] { return editor.EditorText() == L"unsaved"; }, 10s));
        editor.PressKey(VK_ESCAPE, modifiers);
        EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
    }
}

TEST(EditorEndTest, TheCloseButtonEndsTheProgramWithExitCodeZero) {
    EditorSession editor;
    ASSERT_TRUE(editor.started());
    editor.Type(L"unsaved");
    ASSERT_TRUE(WaitUntil([&] { return editor.EditorText() == L"unsaved"; }, 10s));
    PostMessageW(editor.form, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
}

TEST_F(EditorWindowTest, LoadThroughTheOpenDialogEditAndSaveWritesTheEncodedFile) {
    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);

    ClickLoad(path);

    EXPECT_EQ(editor.offeredNames, std::vector<std::wstring>{L""});
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), kStoredFileText);
    EXPECT_TRUE(IsWindowEnabled(editor.save));
    EXPECT_EQ(editor.FocusedWindow(), editor.memo) << "the buttons never take the focus";

    // The caret to the end of the last line, then typed there.
    SendMessageW(editor.memo, EM_SETSEL, 13, 13);
    editor.Type(L"2\rCD=3");
    ASSERT_TRUE(
        WaitUntil([&] { return editor.EditorText() == L"x\r\ny\r\nz\r\nAB=12\r\nCD=3\r\n"; }, 10s))
        << Narrow(editor.EditorText());

    ClickSave();

    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), Stored("x\r\ny\r\nz\r\nAB=12\r\nCD=3\r\n"));
}

TEST_F(EditorWindowTest, CancelledLoadChangesNothingAndTheNextOneOffersTheLastName) {
    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
    ClickLoad(path);
    editor.SetEditorText(L"edited");
    // The edits may go, if another file comes; they stay until one does.
    editor.answers = {L"Discard", L"Discard"};

    ClickLoad(std::nullopt);
    EXPECT_TRUE(editor.Notices().empty()) << Joined(editor.Notices());
    EXPECT_EQ(editor.EditorText(), L"edited");
    EXPECT_TRUE(IsWindowEnabled(editor.save));

    // Confirming the offered name at once loads the same file again.
    ClickLoad(path);
    EXPECT_EQ(editor.Questions().size(), 2u);
    EXPECT_EQ(editor.offeredNames, (std::vector<std::wstring>{L"", path, path}));
    EXPECT_EQ(editor.EditorText(), kStoredFileText);
}

// Every message box of the program: its title, its text, no icon and one
// default OK button, which Enter, Escape, a click and the close button each
// dismiss.
TEST_F(EditorWindowTest, MissingFileOrFolderGivesBothMessagesAndChangesNothing) {
    editor.SetEditorText(L"typed");
    editor.dismissals = {Dismissal::kEnter, Dismissal::kEscape, Dismissal::kCloseButton,
                         Dismissal::kClick};

    ClickLoad(folder.Path(L"absent.cfg"));
    ClickLoad(folder.Path(L"no-folder\\system.cfg"));

    EXPECT_EQ(editor.BoxTexts(),
              (std::vector<std::wstring>{kNotFound, kReadFailed, kNotFound, kReadFailed}));
    for (const SeenBox& box : editor.boxes) {
        EXPECT_EQ(box.title, kTitle);
        EXPECT_FALSE(box.hasIcon);
        EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_EQ(box.defaultButton, L"OK");
    }
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));
}

TEST_F(EditorWindowTest, FileHeldByAnotherProgramGoesToTheErrorReport) {
    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
    editor.SetEditorText(L"typed");
    {
        const HeldFile held(path);
        ASSERT_TRUE(held.held());
        ClickLoad(path);
    }

    ASSERT_EQ(editor.boxes.size(), 1u);
    const SeenBox& report = editor.boxes.front();
    EXPECT_EQ(report.text, L"Cannot open file \"" + path + L"\". " +
                               SystemSentence(ERROR_SHARING_VIOLATION) + L".");
    EXPECT_EQ(report.title, kTitle);
    EXPECT_TRUE(report.hasIcon) << "the error icon";
    EXPECT_EQ(report.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));

    // The program goes on: the same file loads once it is free.
    editor.boxes.clear();
    ClickLoad(path);
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), kStoredFileText);
}

// The editor control ends its text at a NUL: such a file would lose the rest
// of its text at the next Save, so it is not loaded at all.
TEST_F(EditorWindowTest, FileWithANulCharacterIsNotLoaded) {
    const std::wstring path =
        folder.Write(L"system.cfg", Stored(std::string("x\r\ny\r\nz\r\nA\0B\r\n", 15)));
    editor.SetEditorText(L"typed");

    ClickLoad(path);

    ASSERT_EQ(editor.boxes.size(), 1u);
    EXPECT_EQ(editor.boxes.front().text,
              L"The file holds a NUL character, which the editor cannot show, so it was not "
              L"loaded.");
    EXPECT_TRUE(editor.boxes.front().hasIcon);
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));
}

TEST_F(EditorWindowTest, RunningClientIsWarnedAboutBeforeTheRead) {
    // A window of this program stands for the game's; the editor walks every
    // program's windows.
    HWND client = CreateWindowExW(0, L"STATIC", L"aion client", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(client, nullptr);

    ClickLoad(folder.Write(L"system.cfg", kStoredFile));
    DestroyWindow(client);

    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kWarning});
    EXPECT_EQ(editor.EditorText(), kStoredFileText);
}

TEST_F(EditorWindowTest, SaveWritesTheEditorsLines) {
    struct Case {
        const char* name;
        std::wstring editor;
        std::string file;
    };
    const Case cases[] = {
        {"one line", L"x", "x\r\n"},
        {"one line and its break", L"x\r\n", "x\r\n"},
        {"an empty last line", L"x\r\n\r\n", "x\r\n\r\n"},
        {"one empty line", L"\r\n", "\r\n"},
        {"empty", L"", ""},
        {"lone CR and LF stay in their line", L"a\rb\nc", "a\rb\nc\r\n"},
        {"the body is stored complemented", L"a\r\nb\r\nc\r\nAB=1",
         "a\r\nb\r\nc\r\n\xBE\xBD\xC2\xCE\r\n"},
    };
    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
    ClickLoad(path);
    // Most of these change the first three lines.
    editor.standingAnswer = Answer(L"Yes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.boxes.clear();
        editor.SetEditorText(c.editor);

        ClickSave();

        EXPECT_EQ(editor.Notices(), std::vector<std::wstring>{kSaved});
        EXPECT_EQ(TestFolder::Read(path), c.file);
    }
}

TEST_F(EditorWindowTest, LinesLongerThan4096CharactersStayWholeAndUnwrapped) {
    const std::string plain =
        "h1\r\nh2\r\nh3\r\n" + std::string(10000, 'k') + "=1\r\n" + std::string(5000, 'v') + "\r\n";
    const std::wstring path = folder.Write(L"system.cfg", Stored(plain));

    ClickLoad(path);
    EXPECT_EQ(SendMessageW(editor.memo, EM_GETLINECOUNT, 0, 0), 6) << "no line wraps";
    folder.Write(L"system.cfg", "");
    editor.answers = {L"Yes"};  // the file has changed since the load
    ClickSave();

    EXPECT_EQ(editor.Questions().size(), 1u);
    EXPECT_EQ(editor.Notices(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), Stored(plain));
}

TEST_F(EditorWindowTest, FailedSaveShowsTheWritersMessageThenEditFailed) {
    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
    ClickLoad(path);
    editor.SetEditorText(L"changed");
    editor.answers = {L"Yes"};  // the first three lines change
    {
        const HeldFile held(path);
        ClickSave();
    }

    const std::vector<std::wstring> notices = editor.Notices();
    ASSERT_EQ(notices.size(), 2u) << Joined(editor.BoxTexts());
    EXPECT_EQ(notices[0].rfind(L"Can't get write access to system.cfg file.", 0), 0u)
        << Narrow(notices[0]);
    EXPECT_EQ(notices[1], L"Edit failed.");
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
}

// The window as Xvfb shows it, kept for a person to compare with the Qt
// window's picture, and looked at here where its look is described.
TEST_F(EditorWindowTest, ScreenshotShowsTheBarTheButtonsAndTheEditor) {
    // Text of the kind the file holds: the first three lines are shaded.
    editor.SetEditorText(
        L"Varnholt system.cfg\r\nversion 2\r\n-\r\ng_fullscreen = \"1\"\r\n"
        L"g_width = \"1920\"\r\ng_height = \"1080\"");
    POINT origin{0, 0};
    ClientToScreen(editor.form, &origin);
    const auto at = [&](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
    std::optional<Screenshot> shot;
    std::string error;
    // The window reaches the X server a moment after it is painted: look
    // until the editor shows white.
    WaitUntil([&] {
        shot = TakeScreenshot(SYSCFG_SCREENSHOT_PATH, error);
        if (!shot) return true;
        const POINT inEditor = at(300, 180);
        return shot->Pixel(inEditor.x, inEditor.y) == RGB(255, 255, 255);
    });
    ASSERT_TRUE(shot) << error;

    const auto pixel = [&](int x, int y) {
        const POINT p = at(x, y);
        return shot->Pixel(p.x, p.y);
    };
    const auto lightness = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    EXPECT_EQ(pixel(300, 180), RGB(255, 255, 255)) << "the editor";
    EXPECT_GT(lightness(pixel(300, 4)), lightness(pixel(300, 22))) << "light above, dark below";
    const COLORREF barRight = pixel(640, 22);
    EXPECT_GT(GetBValue(barRight), GetRValue(barRight)) << "tinted blue at the right";

    // The brightest caption pixel in the dark lower half of each button:
    // white on Load, silver on the disabled Save.
    const auto brightestCaption = [&](int left, int width) {
        int brightest = 0;
        for (int y = 14; y < 24; ++y) {
            for (int x = left + 2; x < left + width - 2; ++x)
                brightest = std::max(brightest, static_cast<int>(GetRValue(pixel(x, y))));
        }
        return brightest;
    };
    EXPECT_GE(brightestCaption(0, 57), 235) << "Load's caption is white";
    const int save = brightestCaption(57, 59);
    EXPECT_GE(save, 150) << "Save's caption is drawn";
    EXPECT_LE(save, 200) << "Save's caption is silver";

    // A band of the shade in the editor's margin beside each of the first
    // three lines, and none beside the others; the text keeps its place
    // clear of it.
    POINT memoOrigin{0, 0};
    ClientToScreen(editor.memo, &memoOrigin);
    const auto inMemo = [&](int x, int y) {
        return shot->Pixel(memoOrigin.x + x, memoOrigin.y + y);
    };
    const auto lineTop = [&](int line) {
        const LRESULT start = SendMessageW(editor.memo, EM_LINEINDEX, line, 0);
        return static_cast<int>(static_cast<short>(
            HIWORD(SendMessageW(editor.memo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0))));
    };
    const int lineHeight = lineTop(1) - lineTop(0);
    ASSERT_GT(lineHeight, 0);
    for (int line = 0; line < 6; ++line) {
        SCOPED_TRACE(line + 1);
        const int middle = lineTop(line) + lineHeight / 2;
        EXPECT_EQ(inMemo(2, middle), line < 3 ? RGB(204, 120, 20) : RGB(255, 255, 255));
    }
    RECT format{};
    SendMessageW(editor.memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(inMemo(format.left - 1, lineTop(0) + lineHeight / 2), RGB(255, 255, 255))
        << "a gap between the band and the text";
}

}  // namespace
