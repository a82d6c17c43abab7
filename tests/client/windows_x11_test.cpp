// The walk over real X windows, made by the test on its own Xvfb server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_detection.h"
#include "tests/support/test_environment.h"
#include "tests/support/xvfb_server.h"

namespace {

std::string Repeat(std::string_view text, std::size_t count) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// A text property as a program would set it: its type, and its bytes as they are.
struct Text {
    // An atom name such as UTF8_STRING, STRING or COMPOUND_TEXT, which decides how the walk
    // decodes the bytes.
    const char* type;
    std::string bytes;
};

class ClientWindowTest : public testing::Test {
  protected:
    // One server for the whole suite; when it cannot start, server_ stays null and startError_
    // says why, which each SetUp then reports.
    static void SetUpTestSuite() { server_ = XvfbServer::Start(startError_); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_NE(server_, nullptr) << startError_;
        // The walk finds the display where the program would: in $DISPLAY.
        environment_.Set("DISPLAY", server_->display());
        // The test's own connection to make windows; the walk opens its own from $DISPLAY, so the
        // two see each other's work only through the server.
        connection_ = xcb_connect(server_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0)
            << "cannot connect to Xvfb on " << server_->display();
        // The root of the first screen, parent of every window made without one.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    void TearDown() override {
        // Null only when SetUp stopped at its first assertion, before connecting.
        if (connection_ == nullptr) return;
        DestroyWindows();
        xcb_disconnect(connection_);
    }

    // A 64 by 64 input-output window, top-level unless a parent is given; X puts a new window
    // above its siblings, so later windows lie higher. Each is recorded for DestroyWindows.
    xcb_window_t CreateWindow(xcb_window_t parent = XCB_NONE, bool mapped = true) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window,
                          parent != XCB_NONE ? parent : root_, 0, 0, 64, 64, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (mapped) xcb_map_window(connection_, window);
        windows_.push_back(window);
        return window;
    }

    // Titled the way current programs do it, in _NET_WM_NAME.
    xcb_window_t CreateTitledWindow(std::string_view title, xcb_window_t parent = XCB_NONE,
                                    bool mapped = true) {
        const xcb_window_t window = CreateWindow(parent, mapped);
        SetText(window, "_NET_WM_NAME", {"UTF8_STRING", std::string(title)});
        return window;
    }

    void SetText(xcb_window_t window, const char* property, const Text& text) {
        // Replaces the property with the bytes as they are, in 8-bit format, NUL bytes included
        // since the length comes from the string.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(property),
                            Atom(text.type), 8, static_cast<std::uint32_t>(text.bytes.size()),
                            text.bytes.data());
    }

    // What a window manager puts on each window it manages.
    xcb_window_t MarkManaged(xcb_window_t window) {
        // The ICCCM WM_STATE: state 1 is NormalState, with no icon window.
        const std::uint32_t normalState[] = {1, XCB_NONE};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("WM_STATE"),
                            Atom("WM_STATE"), 32, 2, normalState);
        return window;
    }

    void Raise(xcb_window_t window) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // Above with no sibling given puts the window at the top of its siblings.
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    // Children before their parents, so no window is destroyed twice.
    void DestroyWindows() {
        for (auto window = windows_.rbegin(); window != windows_.rend(); ++window) {
            xcb_destroy_window(connection_, *window);
        }
        // Cleared so the next case of a loop starts with only the root; Sync makes the destruction
        // done before the next Find.
        windows_.clear();
        Sync();
    }

    // The walk's answer once the server has carried out everything asked of it.
    xcb_window_t Find() {
        // xcb buffers requests; without this round trip the walk's connection could look before
        // the windows exist.
        Sync();
        // 0 when no window matched.
        return static_cast<xcb_window_t>(FindClientWindow().id());
    }

  private:
    xcb_atom_t Atom(const char* name) {
        // only_if_exists is 0, so the server makes the atom if it does not exist yet; the reply is
        // freed with free, and a failed request gives XCB_NONE.
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_NONE};
    }

    // A round trip: the server handles one client's requests in order.
    void Sync() {
        // GetInputFocus is a request with a reply, so waiting for it waits for all requests sent
        // before.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Static, so the server outlives each test and is shared by all of them.
    static inline std::unique_ptr<XvfbServer> server_;
    static inline std::string startError_;
    ScopedEnvironment environment_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::vector<xcb_window_t> windows_;
};

TEST_F(ClientWindowTest, FindsNothingWhenNoTitleNamesTheClient) {
    // An empty server yields 0.
    EXPECT_EQ(Find(), 0u);

    CreateTitledWindow("Terminal");
    CreateTitledWindow("");
    CreateWindow();
    // Near-misses: an empty title, no title at all and a hyphen.
    CreateTitledWindow("AION-Client launcher");
    EXPECT_EQ(Find(), 0u);
    EXPECT_FALSE(IsClientRunning());
}

TEST_F(ClientWindowTest, FindsAHiddenClientWindow) {
    const xcb_window_t hidden = CreateTitledWindow("AION Client", XCB_NONE, false);
    CreateTitledWindow("Terminal");
    // Terminal, made later, lies above, yet the unmapped client is still the highest match.
    EXPECT_EQ(Find(), hidden);
    EXPECT_TRUE(IsClientRunning());
}

TEST_F(ClientWindowTest, FindsTheTopmostOfSeveralClientWindows) {
    const xcb_window_t lower = CreateTitledWindow("AION Client");
    const xcb_window_t upper = CreateTitledWindow("aion client - Wine desktop");
    CreateTitledWindow("Terminal");
    // upper was made after lower, so it lies above; raising lower turns this round.
    EXPECT_EQ(Find(), upper);

    Raise(lower);
    EXPECT_EQ(Find(), lower);
}

struct TitleCase {
    const char* name;
    // nullopt leaves that property unset.
    std::optional<Text> netWmName;
    std::optional<Text> wmName;
    bool found;
};

TEST_F(ClientWindowTest, ReadsTitlesFromEitherPropertyInTheirEncoding) {
    const std::string name = "AION Client";
    // 2^20 = 1,048,576 bytes, far past what the first 254 units can take.
    const std::string huge = Repeat("x", 1 << 20);
    // The limits follow from UTF-16 units: 243 é's or € signs take 243 units and leave the 11-unit
    // name ending at unit 254; 121 surrogate pairs and an x take 243 too, 122 pairs 244. Read as
    // Latin-1, 122 é's are 244 bytes, so 244 letters, yet typed UTF-8 the same bytes are 122
    // units. When both properties are set, _NET_WM_NAME decides.
    const TitleCase cases[] = {
        {"_NET_WM_NAME only", Text{"UTF8_STRING", "Aion Client"}, {}, true},
        {"WM_NAME only", {}, Text{"STRING", "aion client - Wine"}, true},
        {"WM_NAME in COMPOUND_TEXT", {}, Text{"COMPOUND_TEXT", name}, true},
        {"_NET_WM_NAME before WM_NAME", Text{"UTF8_STRING", "Terminal"}, Text{"STRING", name},
         false},
        {"neither", {}, {}, false},
        // Only the first 254 UTF-16 units count, however many bytes they take.
        {"two-byte letters", Text{"UTF8_STRING", Repeat("\u00E9", 243) + name}, {}, true},
        {"three-byte letters up to unit 244",
         Text{"UTF8_STRING", Repeat("\u20AC", 243) + name},
         {},
         true},
        {"three-byte letters past unit 244",
         Text{"UTF8_STRING", Repeat("\u20AC", 244) + name},
         {},
         false},
        {"surrogate pairs up to unit 244",
         Text{"UTF8_STRING", Repeat("\U0001F600", 121) + "x" + name},
         {},
         true},
        {"surrogate pairs past unit 244",
         Text{"UTF8_STRING", Repeat("\U0001F600", 122) + name},
         {},
         false},
        // Each byte of "é" in UTF-8 is a Latin-1 letter of its own.
        {"STRING as Latin-1", {}, Text{"STRING", Repeat("\u00E9", 122) + name}, false},
        {"WM_NAME typed UTF-8", {}, Text{"UTF8_STRING", Repeat("\u00E9", 122) + name}, true},
        {"invalid UTF-8 around the name",
         Text{"UTF8_STRING", "\xFF\xC0\xAF\xED\xA0\x80 " + name + " \xF0\x9F\x98"},
         {},
         true},
        {"invalid UTF-8 only", Text{"UTF8_STRING", "\xFF\xFE\xC3(\xE2\x82"}, {}, false},
        {"huge, name first", Text{"UTF8_STRING", name + huge}, {}, true},
        {"huge, name last", Text{"UTF8_STRING", huge + name}, {}, false},
        {"huge WM_NAME, name first", {}, Text{"STRING", name + huge}, true},
        // A title ends at its first NUL, whatever the property holds after it.
        {"name after a NUL", Text{"UTF8_STRING", std::string("Game\0", 5) + name}, {}, false},
        {"WM_NAME name after a NUL", {}, Text{"STRING", std::string("x\0", 2) + name}, false},
        {"name before a NUL", Text{"UTF8_STRING", name + std::string("\0tail", 5)}, {}, true},
    };
    for (const TitleCase& c : cases) {
        // A fresh window for each case, destroyed before the next so no earlier case can match.
        const xcb_window_t window = CreateWindow();
        if (c.netWmName) SetText(window, "_NET_WM_NAME", *c.netWmName);
        if (c.wmName) SetText(window, "WM_NAME", *c.wmName);
        EXPECT_EQ(Find(), c.found ? window : 0u) << c.name;
        DestroyWindows();
    }
}

// A framing window manager shows the client's title on a frame of its own;
// only windows it manages carry WM_STATE.
TEST_F(ClientWindowTest, CountsTheTitleOfAFramedClientForItsFrame) {
    struct FrameCase {
        const char* name;
        std::function<xcb_window_t()> build;  // gives the window the walk must find
    };
    // The cases show that once a window marked with WM_STATE lies up to three levels below a
    // top-level window, its title stands for that top-level window instead of the top-level
    // window's own; a child without the mark is not looked at for the name, and an unmapped frame
    // counts the same.
    const FrameCase cases[] = {
        {"client in a frame",
         [&] {
             const xcb_window_t frame = CreateWindow();
             MarkManaged(CreateTitledWindow("AION Client", frame));
             return frame;
         }},
        {"client two levels below its frame",
         [&] {
             const xcb_window_t frame = CreateTitledWindow("decoration");
             const xcb_window_t wrapper = CreateWindow(frame);
             MarkManaged(CreateTitledWindow("AION Client", wrapper));
             return frame;
         }},
        {"client three levels below its frame",
         [&] {
             const xcb_window_t frame = CreateTitledWindow("decoration");
             const xcb_window_t outer = CreateWindow(frame);
             MarkManaged(CreateTitledWindow("AION Client", CreateWindow(outer)));
             return frame;
         }},
        // The walk stops there: a deeper tree cannot stall it.
        {"client four levels below its frame",
         [&] {
             const xcb_window_t frame = CreateTitledWindow("decoration");
             const xcb_window_t outer = CreateWindow(CreateWindow(frame));
             MarkManaged(CreateTitledWindow("AION Client", CreateWindow(outer)));
             return xcb_window_t{XCB_NONE};
         }},
        {"hidden frame",
         [&] {
             const xcb_window_t frame = CreateWindow(XCB_NONE, false);
             MarkManaged(CreateTitledWindow("AION Client", frame, false));
             return frame;
         }},
        {"managed without a frame", [&] { return MarkManaged(CreateTitledWindow("AION Client")); }},
        {"frame titled, its client not",
         [&] {
             const xcb_window_t frame = CreateTitledWindow("AION Client");
             MarkManaged(CreateTitledWindow("Terminal", frame));
             return xcb_window_t{XCB_NONE};
         }},
        {"matching child that is no client",
         [&] {
             CreateTitledWindow("AION Client", CreateTitledWindow("Terminal"));
             return xcb_window_t{XCB_NONE};
         }},
    };
    for (const FrameCase& c : cases) {
        const xcb_window_t expected = c.build();
        // A Terminal made last lies above every case, so the walk must pass a non-match first.
        CreateTitledWindow("Terminal");
        EXPECT_EQ(Find(), expected) << c.name;
        DestroyWindows();
    }
}

TEST(ClientWithoutDisplay, IsNotRunning) {
    // DISPLAY unset, set to UnusedDisplay() and set to a malformed name; each must give no window
    // and no running client.
    const std::optional<std::string> displays[] = {std::nullopt, UnusedDisplay(), "no display"};
    ScopedEnvironment environment;
    for (const auto& display : displays) {
        if (display) {
            environment.Set("DISPLAY", *display);
        } else {
            environment.Remove("DISPLAY");
        }
        // value_or labels the failure with the display or with unset.
        EXPECT_FALSE(FindClientWindow()) << display.value_or("unset");
        EXPECT_FALSE(IsClientRunning()) << display.value_or("unset");
    }
}

}  // namespace
