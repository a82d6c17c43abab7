// Settings in the text of the file, as the commands for scripts read and
// change them. A setting is a line with "=" in it; its name is the text
// before the first "=", less the blanks around it, and its value the rest,
// less the blanks around it and the double quotes that it may stand in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config_file.h"

// Letters, digits, "_" and ".", at least one: a name that --set and --get
// take.
bool IsPlainName(std::u16string_view name);

// The value of the last line named `name`, as the game takes the last of
// them; nothing when no line has the name.
std::optional<std::u16string> SettingValue(const ConfigLines& lines, std::u16string_view name);

struct Setting {
    std::u16string_view name;
    std::u16string_view value;
};

// Gives every line named by one of `settings` that setting's value, in
// double quotes where its value stands in them, in one pass over the lines.
// A name given more than once takes its last value. Names that no line has
// are added at the end as `name = "value"`, in the order first given.
void SetSettings(ConfigLines& lines, std::span<const Setting> settings);

// SetSettings of one setting.
void SetSetting(ConfigLines& lines, std::u16string_view name, std::u16string_view value);
