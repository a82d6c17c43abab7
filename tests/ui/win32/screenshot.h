// The screen of the private X display, as the tests under Wine see it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Writes the screen as Xvfb shows it into `pngPath` (a path of the machine
// that runs Wine) and gives its pixels, as rows of RGB bytes; nothing when it
// cannot be taken. Works under Wine alone, which starts the machine's own
// programs (here ImageMagick's import) for a Windows program.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    COLORREF Pixel(int x, int y) const;
};
std::optional<Screenshot> TakeScreenshot(const std::string& pngPath, std::string& error);
