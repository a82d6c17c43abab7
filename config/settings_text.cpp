#include "config/settings_text.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace {

constexpr char16_t kQuote = u'"';

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A setting's line cut into its parts: everything before the value, the
// value with its quotes, and everything after it.
struct SettingParts {
    std::u16string_view name;
    std::u16string_view beforeValue;  // the name, "=" and the blanks after it
    std::u16string_view value;        // without its quotes
    bool quoted = false;
    // What follows the closing quote, or else the blanks at the end.
    std::u16string_view afterValue;
};

std::optional<SettingParts> PartsOf(std::u16string_view line) {
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) return std::nullopt;
    SettingParts parts;
    parts.name = Trimmed(line.substr(0, equals));
    std::size_t start = equals + 1;
    while (start < line.size() && IsBlank(line[start])) ++start;
    std::size_t end = line.size();
    while (end > start && IsBlank(line[end - 1])) --end;
    parts.beforeValue = line.substr(0, start);
    std::u16string_view value = line.substr(start, end - start);
    parts.afterValue = line.substr(end);
    if (!value.empty() && value.front() == kQuote) {
        parts.quoted = true;
        value.remove_prefix(1);
        // What follows the closing quote, if there is one, stays as it is.
        const std::size_t closing = value.find(kQuote);
        if (closing != std::u16string_view::npos) {
            parts.afterValue = line.substr(start + 1 + closing + 1);
            value = value.substr(0, closing);
        }
    }
    parts.value = value;
    return parts;
}

}  // namespace

bool IsPlainName(std::u16string_view name) {
    if (name.empty()) return false;
    for (const char16_t c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
        if (!plain) return false;
    }
    return true;
}

std::optional<std::u16string> SettingValue(const ConfigLines& lines, std::u16string_view name) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (const std::optional<SettingParts> parts = PartsOf(*line); parts && parts->name == name)
            return std::u16string(parts->value);
    }
    return std::nullopt;
}

void SetSettings(ConfigLines& lines, std::span<const Setting> settings) {
    // Each name once, in the order first given, with its last value.
    struct Wanted {
        std::u16string_view value;
        bool found = false;
    };
    std::unordered_map<std::u16string_view, Wanted> wanted;
    std::vector<std::u16string_view> order;
    for (const Setting& setting : settings) {
        const auto [entry, added] = wanted.try_emplace(setting.name);
        if (added) order.push_back(setting.name);
        entry->second.value = setting.value;
    }
    if (wanted.empty()) return;

    for (std::u16string& line : lines) {
        const std::optional<SettingParts> parts = PartsOf(line);
        if (!parts) continue;
        const auto entry = wanted.find(parts->name);
        if (entry == wanted.end()) continue;
        Wanted& setting = entry->second;
        setting.found = true;
        // A quote that was never closed is closed now.
        std::u16string changed(parts->beforeValue);
        if (parts->quoted) changed += kQuote;
        changed += setting.value;
        if (parts->quoted) changed += kQuote;
        changed += parts->afterValue;
        line = std::move(changed);
    }
    for (const std::u16string_view name : order) {
        const Wanted& setting = wanted.at(name);
        if (setting.found) continue;
        lines.push_back(std::u16string(name) + u" = \"" + std::u16string(setting.value) + u"\"");
    }
}

void SetSetting(ConfigLines& lines, std::u16string_view name, std::u16string_view value) {
    const Setting setting{name, value};
    SetSettings(lines, std::span<const Setting>(&setting, 1));
}
