// What the main window looks like, in one place for every window of the
// program (Qt on Linux, Win32 on Windows): sizes in pixels at 96 dots per
// inch, colours, captions and fonts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace window_settings {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// A font by its preferred family and the close ones that stand in for it
// where it is missing, at a size in points.
struct FontSetting {
    std::array<std::u16string_view, 4> families;
    int pointSize;
};

// Quoted exactly on purpose; the tests have it again in program_texts.h.
inline constexpr std::u16string_view kCaption = u"Varnholt v1.1 - DO NOT MODIFY FIRST 3 LINES";

// The client area, with the bar along its top and the editor below.
inline constexpr int kClientWidth = 648;
inline constexpr int kClientHeight = 337;
inline constexpr int kBarHeight = 27;
// The status line along the foot of the client area, below the editor,
// which gives it its height: the window keeps its described size.
inline constexpr int kStatusHeight = 20;

inline constexpr std::u16string_view kLoadCaption = u"Load";
inline constexpr std::u16string_view kSaveCaption = u"Save";
// The buttons' tooltips name the keys that do the same.
inline constexpr std::u16string_view kLoadTip = u"Load a system.cfg file (Ctrl+O)";
inline constexpr std::u16string_view kSaveTip = u"Save the text into the loaded file (Ctrl+S)";
inline constexpr int kLoadWidth = 57;
inline constexpr int kSaveWidth = 59;

// The bar: light in its upper half, from kBarTop at the top to kBarMiddle at
// the middle; dark in its lower half, from kBarLeft at the left edge to
// kBarRight at the right edge, which also tints the upper half.
inline constexpr Rgb kBarTop{255, 255, 255};
inline constexpr Rgb kBarMiddle{128, 128, 128};
inline constexpr Rgb kBarLeft{64, 64, 64};
inline constexpr Rgb kBarRight{73, 80, 122};
// How strongly kBarRight tints the upper half, of 255.
inline constexpr int kBarUpperTintAlpha = 70;

// The glossy buttons.
inline constexpr Rgb kButtonPressed{35, 35, 35};
inline constexpr Rgb kButtonFrame{48, 48, 48};
inline constexpr Rgb kButtonText{255, 255, 255};
inline constexpr Rgb kButtonDisabledText{192, 192, 192};
// Strength of the gloss, in percent.
inline constexpr int kButtonGlossLevel = 37;
// The gloss is white laid over the face from top to bottom: each stop is a
// place (0 the top, 1 the foot) and the share of the full gloss there, which
// fades to a third at the middle, is clear just below it and comes back to a
// quarter at the foot.
struct GlossStop {
    double place;
    double share;
};
inline constexpr std::array<GlossStop, 4> kButtonGloss{
    {{0.0, 1.0}, {0.5, 1.0 / 3}, {0.51, 0.0}, {1.0, 1.0 / 4}}};
// The white wash over a button under the mouse, of 255.
inline constexpr int kButtonHoverAlpha = 40;

// The background of the editor's first three lines, which set them apart
// from the rest on the system's window colour.
inline constexpr Rgb kHeaderShade{226, 230, 240};
// Where the editor cannot shade whole lines (the Windows one), a band in its
// margin beside the first three lines marks them instead. Narrow, it needs a
// colour that is seen at a glance: an amber that says "take care", with a
// contrast of 3.35:1 against white, above the 3:1 that a mark needs to be
// made out (the shade above has 1.25:1, enough for the whole width only).
inline constexpr Rgb kHeaderMark{204, 120, 20};

// The History dialog (ui/history_browser.h): its client area at first, the
// list of versions above the lines that differ, and the shades of the lines
// that Open would take away and bring.
inline constexpr int kHistoryWidth = 560;
inline constexpr int kHistoryHeight = 400;
inline constexpr int kHistoryListHeight = 130;
inline constexpr Rgb kRemovedLineShade{255, 226, 226};
inline constexpr Rgb kAddedLineShade{222, 246, 222};
// The lines that differ line up in columns.
inline constexpr FontSetting kDifferenceFont{
    {u"Consolas", u"DejaVu Sans Mono", u"Liberation Mono", u"Courier New"}, 9};

inline constexpr FontSetting kEditorFont{{u"Tahoma", u"Verdana", u"DejaVu Sans", u""}, 8};
inline constexpr FontSetting kButtonFont{{u"Segoe UI", u"Noto Sans", u"Open Sans", u"DejaVu Sans"},
                                         9};

}  // namespace window_settings
