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

struct AtomCookies {
    xcb_intern_atom_cookie_t netWmName;
    xcb_intern_atom_cookie_t utf8String;
    xcb_intern_atom_cookie_t wmState;
};

// Only atoms that already exist: one that nobody has made names no property
// yet, and asking must not leave new atoms behind on the server.
AtomCookies RequestAtoms(xcb_connection_t* connection) {
    auto request = [connection](std::string_view name) {
        return xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    };
    return {request("_NET_WM_NAME"), request("UTF8_STRING"), request("WM_STATE")};
}

Atoms CollectAtoms(xcb_connection_t* connection, const AtomCookies& cookies) {
    auto atomOf = [connection](xcb_intern_atom_cookie_t cookie) {
        const auto reply = Collect(xcb_intern_atom_reply, connection, cookie);
        return reply ? reply->atom : xcb_atom_t{XCB_NONE};
    };
    return {atomOf(cookies.netWmName), atomOf(cookies.utf8String), atomOf(cookies.wmState)};
}

xcb_window_t RootWindow(xcb_connection_t* connection, int screenNumber) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens), --screenNumber) {
        if (screenNumber == 0) return screens.data->root;
    }
    return XCB_NONE;
}

std::vector<xcb_window_t> ChildrenOf(xcb_connection_t* connection, xcb_query_tree_cookie_t cookie) {
    const auto tree = Collect(xcb_query_tree_reply, connection, cookie);
    const xcb_window_t* first = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    return {first, first + (tree ? xcb_query_tree_children_length(tree.get()) : 0)};
}

struct TitleCookies {
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
};

TitleCookies RequestTitle(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms) {
    auto request = [connection, window](xcb_atom_t property) {
        return xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, kMaxTitleWords);
    };
    // Without the atom no window has the property; WM_NAME then answers.
    const xcb_atom_t netWmName =
        atoms.netWmName != XCB_NONE ? atoms.netWmName : xcb_atom_t{XCB_ATOM_WM_NAME};
    return {request(netWmName), request(XCB_ATOM_WM_NAME)};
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

// What the walk learns of one window in one round of requests.
struct Window {
    xcb_window_t id;
    std::size_t topLevel;  // the index of the top-level window it stands for
};

struct Learned {
    bool managed = false;
    std::u16string title;
    std::vector<xcb_window_t> children;
};

// One round: every request about every window of a level goes out before the
// first reply is awaited. The title and the children are asked for whether or
// not the window turns out to be the one whose title counts, so that the walk
// never waits for one answer before it can ask the next question.
std::vector<Learned> AskAbout(xcb_connection_t* connection, const std::vector<Window>& level,
                              const Atoms& atoms, bool deeper) {
    struct Cookies {
        xcb_get_property_cookie_t wmState;
        TitleCookies title;
        xcb_query_tree_cookie_t tree;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(level.size());
    for (const Window& window : level) {
        Cookies asked{};
        if (atoms.wmState != XCB_NONE)
            asked.wmState =
                xcb_get_property(connection, 0, window.id, atoms.wmState, XCB_ATOM_ANY, 0, 0);
        asked.title = RequestTitle(connection, window.id, atoms);
        if (deeper) asked.tree = xcb_query_tree(connection, window.id);
        cookies.push_back(asked);
    }
    std::vector<Learned> learned(level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (atoms.wmState != XCB_NONE) {
            const auto state = Collect(xcb_get_property_reply, connection, cookies[i].wmState);
            learned[i].managed = state && state->type != XCB_NONE;
        }
        learned[i].title = CollectTitle(connection, cookies[i].title, atoms);
        if (deeper) learned[i].children = ChildrenOf(connection, cookies[i].tree);
    }
    return learned;
}

// The title that stands for each top-level window. A window manager marks
// each window it manages with WM_STATE; where it has put one in a frame of its
// own, the managed window's title is the one the user sees. Searched level by
// level, nearest first; a top-level window without WM_STATE at any level (no
// window manager runs, a pop-up) stands for itself.
std::vector<std::u16string> TitlesOf(xcb_connection_t* connection,
                                     const std::vector<xcb_window_t>& topLevel,
                                     const Atoms& atoms) {
    std::vector<std::u16string> titles(topLevel.size());
    std::vector<bool> found(topLevel.size(), atoms.wmState == XCB_NONE);
    std::vector<Window> level;
    for (std::size_t i = 0; i < topLevel.size(); ++i) level.push_back({topLevel[i], i});

    for (int depth = 0; depth <= kMaxFrameDepth && !level.empty(); ++depth) {
        const bool deeper = atoms.wmState != XCB_NONE && depth < kMaxFrameDepth;
        std::vector<Learned> learned = AskAbout(connection, level, atoms, deeper);
        std::vector<Window> next;
        for (std::size_t k = 0; k < level.size(); ++k) {
            const std::size_t owner = level[k].topLevel;
            if (depth == 0) titles[owner] = std::move(learned[k].title);
            if (found[owner]) continue;
            if (learned[k].managed) {
                found[owner] = true;
                if (depth > 0) titles[owner] = std::move(learned[k].title);
                continue;
            }
            for (const xcb_window_t child : learned[k].children) next.push_back({child, owner});
        }
        std::erase_if(next, [&found](const Window& window) { return found[window.topLevel]; });
        level = std::move(next);
    }
    return titles;
}

}  // namespace

ClientWindowHandle FindClientWindow() {
    int screenNumber = 0;
    const Connection connection(xcb_connect(nullptr, &screenNumber));
    // No X display at all (unset, unreachable, a Wayland-only session): no X
    // window can be the client's.
    if (xcb_connection_has_error(connection.get())) return {};

    xcb_connection_t* const c = connection.get();
    const AtomCookies atomCookies = RequestAtoms(c);
    const xcb_query_tree_cookie_t rootTree = xcb_query_tree(c, RootWindow(c, screenNumber));
    const Atoms atoms = CollectAtoms(c, atomCookies);
    // The top of the stacking order first: the server lists it last.
    std::vector<xcb_window_t> topLevel = ChildrenOf(c, rootTree);
    std::reverse(topLevel.begin(), topLevel.end());

    const std::vector<std::u16string> titles = TitlesOf(c, topLevel, atoms);
    const std::size_t match = FindFirstClientWindow<std::size_t>(
        topLevel.size(), [] { return std::size_t{0}; }, [](std::size_t i) { return i + 1; },
        [&](std::size_t i) { return titles[i]; });
    return ClientWindowHandle(match < topLevel.size() ? topLevel[match] : XCB_NONE);
}
