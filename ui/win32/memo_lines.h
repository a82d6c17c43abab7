// The editor control's text and its lines. The control breaks lines at CR LF
// alone: a lone CR or LF is a character of its line, as the control shows it.
#pragma once

#include <string>
#include <string_view>

#include "config/config_file.h"

// The pieces of `text` between its CR LF pairs, whole however long; an empty
// text is one empty line, and a text that ends in CR LF ends in an empty line.
ConfigLines SplitMemoText(std::u16string_view text);

// The lines with CR LF between them, so that SplitMemoText gives them back.
std::u16string JoinMemoLines(const ConfigLines& lines);
