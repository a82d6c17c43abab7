#include <iostream>
#include <utility>

#include "config/config_file.h"

namespace {

std::function<void(std::u16string_view)>& Presenter() {
    static std::function<void(std::u16string_view)> presenter;
    return presenter;
}

}  // namespace

// A path may hold bytes that are not text (see FromUtf8): the user reads
// them as \xFF.
void ShowNotice(std::u16string_view text) {
    const std::u16string readable = ReadableText(text);
    if (const auto& presenter = Presenter()) {
        presenter(readable);
    } else {
        std::cerr << ToUtf8(readable) << '\n';
    }
}

void SetNoticePresenter(std::function<void(std::u16string_view)> presenter) {
    Presenter() = std::move(presenter);
}
