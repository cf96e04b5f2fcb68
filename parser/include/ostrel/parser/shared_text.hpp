#pragma once
// A model's source text under shared ownership: a view plus whatever keeps its bytes alive.
// The text is never modified, so a caller that already holds an immutable buffer (a Python str)
// can lend it instead of having it copied.

#include <memory>
#include <string>
#include <string_view>

namespace ostrel_parser {

struct SharedText {
    std::string_view view;
    std::shared_ptr<const void> owner;

    static SharedText adopt(std::string&& text) {
        auto holder = std::make_shared<const std::string>(std::move(text));
        return SharedText{std::string_view(*holder), holder};
    }
    static SharedText copy_of(std::string_view text) { return adopt(std::string(text)); }
};

}  // namespace ostrel_parser
