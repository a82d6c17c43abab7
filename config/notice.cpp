#include <iostream>
#include <utility>

#include "config/config_file.h"

namespace {

std::function<void(std::u16string_view)>& Presenter() {
    static std::function<void(std::u16string_view)> presenter;
    return presenter;
}

}  // namespace

void ShowNotice(std::u16string_view text) {
    if (const auto& presenter = Presenter()) {
        presenter(text);
    } else {
        std::cerr << ToUtf8(text) << '\n';
    }
}

void SetNoticePresenter(std::function<void(std::u16string_view)> presenter) {
    Presenter() = std::move(presenter);
}
