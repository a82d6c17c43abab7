// The walk over the top-level windows of the X display that $DISPLAY names:
// the Linux desktop, and also where a game run through Wine shows its window.
//
// One snapshot of the window list is taken, so the walk always ends, and the
// requests for every window are sent before the first reply is awaited, so a
// long list costs a few round trips rather than one per window.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/client_detection.h"
#include "client/title_match.h"
#include "config/config_file.h"

namespace {

// A UTF-16 code unit takes at most three bytes of UTF-8 (a four-byte sequence
// gives two units, a malformed byte one), so the first kMaxTitleUnits units,
// the last of which may be the first half of a pair, lie within this many
// bytes. Asking for no more makes a huge title cost no more than a long one.
constexpr std::size_t kMaxTitleBytes = (kMaxTitleUnits - 1) * 3 + 4;
// The protocol counts property lengths in 32-bit units.
constexpr std::uint32_t kMaxTitleWords = (kMaxTitleBytes + 3) / 4;

// Framing window managers put the client one or two levels below the frame.
// Deeper trees are not searched, so a hostile one cannot stall the walk.
constexpr int kMaxFrameDepth = 3;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The reply to `cookie`, or null when there is none: a window that went away
// after the snapshot, or a broken connection. The error itself says nothing
// more to the walk.
template <typename ReplyFunction, typename Cookie>
auto Collect(ReplyFunction replyFunction, xcb_connection_t* connection, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = replyFunction(connection, cookie, &error);
    std::free(error);
    return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

struct Atoms {
    xcb_atom_t netWmName = XCB_NONE;
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
};

// Only atoms that already exist: one that nobody has made names no property
// yet, and asking must not leave new atoms behind on the server.
Atoms LookUpAtoms(xcb_connection_t* connection) {
    auto request = [connection](std::string_view name) {
        return xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    };
    auto atomOf = [connection](xcb_intern_atom_cookie_t cookie) {
        const auto reply = Collect(xcb_intern_atom_reply, connection, cookie);
        return reply ? reply->atom : xcb_atom_t{XCB_NONE};
    };
    const auto netWmName = request("_NET_WM_NAME");
    const auto utf8String = request("UTF8_STRING");
    const auto wmState = request("WM_STATE");
    return {atomOf(netWmName), atomOf(utf8String), atomOf(wmState)};
}

xcb_window_t RootWindow(xcb_connection_t* connection, int screenNumber) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens), --screenNumber) {
        if (screenNumber == 0) return screens.data->root;
    }
    return XCB_NONE;
}

// Sends one query_tree per window, then collects the children of each, in the
// server's order: bottom of the stacking order first.
std::vector<std::vector<xcb_window_t>> ChildrenOf(xcb_connection_t* connection,
                                                  const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) cookies.push_back(xcb_query_tree(connection, window));

    std::vector<std::vector<xcb_window_t>> children;
    children.reserve(windows.size());
    for (const auto cookie : cookies) {
        const auto tree = Collect(xcb_query_tree_reply, connection, cookie);
        const xcb_window_t* first = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        children.emplace_back(first, first + count);
    }
    return children;
}

// The top-level windows, hidden ones included, from the top of the stacking
// order down.
std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<xcb_window_t> windows = std::move(ChildrenOf(connection, {root}).front());
    std::reverse(windows.begin(), windows.end());
    return windows;
}

// For each window, whether it carries the property `atom`; only its type is
// asked for, none of its value.
std::vector<bool> CarryProperty(xcb_connection_t* connection,
                                const std::vector<xcb_window_t>& windows, xcb_atom_t atom) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        cookies.push_back(xcb_get_property(connection, 0, window, atom, XCB_ATOM_ANY, 0, 0));
    }
    std::vector<bool> carried;
    carried.reserve(windows.size());
    for (const auto cookie : cookies) {
        const auto reply = Collect(xcb_get_property_reply, connection, cookie);
        carried.push_back(reply && reply->type != XCB_NONE);
    }
    return carried;
}

// A window searched for the client inside a frame, and the top-level window
// (by its index) whose frame it lies in.
struct Searched {
    std::size_t topLevelIndex;
    xcb_window_t window;
};

std::vector<xcb_window_t> WindowsOf(const std::vector<Searched>& searched) {
    std::vector<xcb_window_t> windows;
    windows.reserve(searched.size());
    for (const Searched& entry : searched) windows.push_back(entry.window);
    return windows;
}

std::vector<Searched> NextLevel(xcb_connection_t* connection, const std::vector<Searched>& level) {
    const auto children = ChildrenOf(connection, WindowsOf(level));
    std::vector<Searched> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
        for (const xcb_window_t child : children[i])
            next.push_back({level[i].topLevelIndex, child});
    }
    return next;
}

// For each top-level window, the window whose title stands for it. A window
// manager marks each window it manages with WM_STATE; where it has put one in
// a frame of its own, the managed window's title is the one the user sees.
// Searched level by level, nearest first; a window without WM_STATE at any
// level (no window manager runs, a pop-up) stands for itself.
std::vector<xcb_window_t> TitledWindows(xcb_connection_t* connection,
                                        const std::vector<xcb_window_t>& topLevel,
                                        xcb_atom_t wmState) {
    std::vector<xcb_window_t> titled = topLevel;
    if (wmState == XCB_NONE) return titled;

    std::vector<bool> found(topLevel.size(), false);
    std::vector<Searched> level;
    for (std::size_t i = 0; i < topLevel.size(); ++i) level.push_back({i, topLevel[i]});

    for (int depth = 0; depth <= kMaxFrameDepth && !level.empty(); ++depth) {
        const std::vector<bool> managed = CarryProperty(connection, WindowsOf(level), wmState);
        for (std::size_t k = 0; k < level.size(); ++k) {
            const std::size_t owner = level[k].topLevelIndex;
            if (managed[k] && !found[owner]) {
                found[owner] = true;
                titled[owner] = level[k].window;
            }
        }
        std::erase_if(level,
                      [&found](const Searched& entry) { return found[entry.topLevelIndex]; });
        if (depth < kMaxFrameDepth) level = NextLevel(connection, level);
    }
    return titled;
}

struct TitleCookies {
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
};

std::vector<TitleCookies> RequestTitles(xcb_connection_t* connection,
                                        const std::vector<xcb_window_t>& windows,
                                        const Atoms& atoms) {
    auto request = [connection](xcb_window_t window, xcb_atom_t property) {
        return xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, kMaxTitleWords);
    };
    std::vector<TitleCookies> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        // Without the atom no window has the property; WM_NAME then answers.
        const xcb_atom_t netWmName =
            atoms.netWmName != XCB_NONE ? atoms.netWmName : xcb_atom_t{XCB_ATOM_WM_NAME};
        cookies.push_back({request(window, netWmName), request(window, XCB_ATOM_WM_NAME)});
    }
    return cookies;
}

bool IsText(const Reply<xcb_get_property_reply_t>& reply) {
    return reply && reply->type != XCB_NONE && reply->format == 8;
}

std::string_view ValueOf(const xcb_get_property_reply_t& reply) {
    return {static_cast<const char*>(xcb_get_property_value(&reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(&reply))};
}

std::u16string FromLatin1(std::string_view text) {
    std::u16string converted;
    converted.reserve(text.size());
    for (const unsigned char byte : text) converted.push_back(byte);
    return converted;
}

// _NET_WM_NAME in UTF-8 when the window has it, else WM_NAME: Latin-1
// (STRING), or UTF-8 where a program has typed it so. COMPOUND_TEXT is read
// as Latin-1 as well: its ASCII passes through it unchanged, and only ASCII
// can match. A window with neither has an empty title.
std::u16string CollectTitle(xcb_connection_t* connection, const TitleCookies& cookies,
                            const Atoms& atoms) {
    const auto netWmName = Collect(xcb_get_property_reply, connection, cookies.netWmName);
    const auto wmName = Collect(xcb_get_property_reply, connection, cookies.wmName);
    if (atoms.netWmName != XCB_NONE && IsText(netWmName)) return FromUtf8(ValueOf(*netWmName));
    if (!IsText(wmName)) return {};
    if (atoms.utf8String != XCB_NONE && wmName->type == atoms.utf8String) {
        return FromUtf8(ValueOf(*wmName));
    }
    return FromLatin1(ValueOf(*wmName));
}

}  // namespace

ClientWindowHandle FindClientWindow() {
    int screenNumber = 0;
    const Connection connection(xcb_connect(nullptr, &screenNumber));
    // No X display at all (unset, unreachable, a Wayland-only session): no X
    // window can be the client's.
    if (xcb_connection_has_error(connection.get())) return XCB_NONE;

    xcb_connection_t* const c = connection.get();
    const Atoms atoms = LookUpAtoms(c);
    const std::vector<xcb_window_t> topLevel = TopLevelWindows(c, RootWindow(c, screenNumber));
    const std::vector<TitleCookies> cookies =
        RequestTitles(c, TitledWindows(c, topLevel, atoms.wmState), atoms);

    // Replies below the match stay unread; disconnecting drops them.
    const std::size_t match = FindFirstClientWindow<std::size_t>(
        topLevel.size(), [] { return std::size_t{0}; }, [](std::size_t i) { return i + 1; },
        [&](std::size_t i) { return CollectTitle(c, cookies[i], atoms); });
    return match < topLevel.size() ? topLevel[match] : XCB_NONE;
}
