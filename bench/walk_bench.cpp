// The client walk, FindClientWindow, over 1,000 top-level windows on a
// private Xvfb, per window:
//   framed: each top-level window a frame whose child carries WM_STATE and
//           the title, as a reparenting window manager leaves them;
//   plain:  each top-level window carrying both itself, as a window manager
//           that does not reparent leaves them.
// The game client's window is the lowest, so the walk reads every title.
// Against the floor: the same requests pipelined with xcb and nothing around
// them (PipelinedWalk).
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/paired.h"
#include "client/client_detection.h"
#include "client/title_match.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kWindowCount = 1000;

// The title's bytes that the walk asks for, in the protocol's 32-bit units:
// the most that kMaxTitleUnits UTF-16 units can take in UTF-8.
constexpr std::uint32_t kTitleWords = ((kMaxTitleUnits - 1) * 3 + 4 + 3) / 4;

enum class Layout { kFramed, kPlain };

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
    const auto reply = Owned(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_NONE};
}

// Titles as a desktop shows them, each a little different.
std::string TitleOf(int i) {
    static constexpr std::array<std::string_view, 5> kKinds = {
        "user@host: ~/src/project-", "Inbox (", "Report ", "Terminal ", "Mozilla Firefox - Page "};
    static constexpr std::array<std::string_view, 5> kEnds = {
        "", ") - Mail", ".odt - LibreOffice Writer", "", " - Search results"};
    const std::size_t kind = static_cast<std::size_t>(i) % kKinds.size();
    return std::string(kKinds[kind]) + std::to_string(i) + std::string(kEnds[kind]);
}

// A private Xvfb holding kWindowCount top-level windows in one layout; our
// connection keeps them alive.
class Desktop {
  public:
    explicit Desktop(Layout layout) {
        std::string error;
        xvfb_ = XvfbServer::Start(error);
        if (!xvfb_) throw std::runtime_error("cannot start Xvfb: " + error);
        connection_ = xcb_connect(xvfb_->display().c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to Xvfb on " + xvfb_->display());
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        netWmName_ = InternAtom(connection_, "_NET_WM_NAME");
        utf8String_ = InternAtom(connection_, "UTF8_STRING");
        wmState_ = InternAtom(connection_, "WM_STATE");

        // Made bottom first: the client is the lowest window.
        client_ = AddWindow(layout, "AION Client");
        for (int i = 1; i < kWindowCount; ++i) AddWindow(layout, TitleOf(i));
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~Desktop() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display() const { return xvfb_->display(); }
    xcb_window_t client() const { return client_; }

  private:
    xcb_window_t NewWindow(xcb_window_t parent) {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 64, 48, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }

    // What an application and its window manager put on the window that the
    // user sees: its title in both properties, and WM_STATE.
    void Dress(xcb_window_t window, const std::string& title) {
        const auto length = static_cast<std::uint32_t>(title.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8String_, 8,
                            length, title.data());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, length, title.data());
        const std::uint32_t normalState[] = {1, XCB_NONE};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wmState_, wmState_, 32, 2,
                            normalState);
    }

    // The top-level window.
    xcb_window_t AddWindow(Layout layout, const std::string& title) {
        const xcb_window_t topLevel = NewWindow(root_);
        xcb_window_t titled = topLevel;
        if (layout == Layout::kFramed) {
            titled = NewWindow(topLevel);
            xcb_map_window(connection_, titled);
        }
        Dress(titled, title);
        xcb_map_window(connection_, topLevel);
        return topLevel;
    }

    std::unique_ptr<XvfbServer> xvfb_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t netWmName_ = XCB_NONE;
    xcb_atom_t utf8String_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_window_t client_ = XCB_NONE;
};

bool ContainsClientName(std::string_view title) {
    constexpr std::string_view kName = "AION CLIENT";
    for (std::size_t at = 0; at + kName.size() <= title.size(); ++at) {
        std::size_t i = 0;
        while (i < kName.size() && (title[at + i] & ~0x20) == (kName[i] & ~0x20)) ++i;
        if (i == kName.size()) return true;
    }
    return false;
}

template <typename ReplyFunction, typename Cookie>
auto Collect(ReplyFunction replyFunction, xcb_connection_t* connection, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    auto reply = Owned(replyFunction(connection, cookie, &error));
    std::free(error);
    return reply;
}

struct TitleCookies {
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
};

// The floor: the walk's own requests (its atoms, the root's children, WM_STATE
// of every window it looks at, the frames' children, both title properties of
// every titled window) in the fewest rounds that their dependencies allow,
// each round sent whole before its first reply is awaited. It knows the
// layout, so it asks for nothing the walk would not, and it looks for the
// name in the title's bytes without converting them.
xcb_window_t PipelinedWalk(const std::string& display, Layout layout) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const auto intern = [c](std::string_view name) {
        return xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
    };
    const auto netWmNameCookie = intern("_NET_WM_NAME");
    const auto utf8Cookie = intern("UTF8_STRING");
    const auto wmStateCookie = intern("WM_STATE");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto rootTree = xcb_query_tree(c, root);
    const xcb_atom_t netWmName = Collect(xcb_intern_atom_reply, c, netWmNameCookie)->atom;
    Collect(xcb_intern_atom_reply, c, utf8Cookie);
    const xcb_atom_t wmState = Collect(xcb_intern_atom_reply, c, wmStateCookie)->atom;
    const auto tree = Collect(xcb_query_tree_reply, c, rootTree);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Top of the stacking order first.
    std::vector<xcb_window_t> topLevel(children,
                                       children + xcb_query_tree_children_length(tree.get()));
    std::reverse(topLevel.begin(), topLevel.end());

    const auto requestTitles = [&](xcb_window_t window) {
        return TitleCookies{
            xcb_get_property(c, 0, window, netWmName, XCB_ATOM_ANY, 0, kTitleWords),
            xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, kTitleWords)};
    };
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_query_tree_cookie_t> trees;
    std::vector<TitleCookies> titles;
    for (const xcb_window_t window : topLevel) {
        states.push_back(xcb_get_property(c, 0, window, wmState, XCB_ATOM_ANY, 0, 0));
        if (layout == Layout::kFramed) {
            trees.push_back(xcb_query_tree(c, window));
        } else {
            titles.push_back(requestTitles(window));
        }
    }
    for (const auto cookie : states) Collect(xcb_get_property_reply, c, cookie);
    if (layout == Layout::kFramed) {
        states.clear();
        for (const auto cookie : trees) {
            const auto frame = Collect(xcb_query_tree_reply, c, cookie);
            const xcb_window_t child = xcb_query_tree_children(frame.get())[0];
            states.push_back(xcb_get_property(c, 0, child, wmState, XCB_ATOM_ANY, 0, 0));
            titles.push_back(requestTitles(child));
        }
        for (const auto cookie : states) Collect(xcb_get_property_reply, c, cookie);
    }

    xcb_window_t found = XCB_NONE;
    for (std::size_t i = 0; i < titles.size() && found == XCB_NONE; ++i) {
        const auto name = Collect(xcb_get_property_reply, c, titles[i].netWmName);
        Collect(xcb_get_property_reply, c, titles[i].wmName);
        const std::string_view title(
            static_cast<const char*>(xcb_get_property_value(name.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
        if (ContainsClientName(title)) found = topLevel[i];
    }
    xcb_disconnect(c);
    return found;
}

std::map<Layout, std::unique_ptr<Desktop>> desktops;

const Desktop& DesktopOf(Layout layout) {
    auto& desktop = desktops[layout];
    if (!desktop) {
        desktop = std::make_unique<Desktop>(layout);
        ::setenv("DISPLAY", desktop->display().c_str(), 1);
        if (FindClientWindow().id() != desktop->client())
            throw std::runtime_error("the walk does not find the client window");
        if (PipelinedWalk(desktop->display(), layout) != desktop->client())
            throw std::runtime_error("the pipelined walk does not find the client window");
    }
    // The walk finds the display where the program would: in $DISPLAY.
    ::setenv("DISPLAY", desktop->display().c_str(), 1);
    return *desktop;
}

void Walk(benchmark::State& state, Layout layout) {
    bench::Guarded(state, [&] {
        const Desktop& desktop = DesktopOf(layout);
        bench::Paired paired;
        xcb_window_t ours = XCB_NONE;
        xcb_window_t floor = XCB_NONE;
        for (auto _ : state) {
            state.SetIterationTime(
                paired.Run([&] { ours = static_cast<xcb_window_t>(FindClientWindow().id()); },
                           [&] { floor = PipelinedWalk(desktop.display(), layout); }));
        }
        if (ours != desktop.client() || floor != desktop.client())
            throw std::runtime_error("a walk lost the client window");
        paired.Report(state, kWindowCount);
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("walk/framed/1000 windows",
                                 [](benchmark::State& state) { Walk(state, Layout::kFramed); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("walk/plain/1000 windows",
                                 [](benchmark::State& state) { Walk(state, Layout::kPlain); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktops.clear();
    return 0;
}
