// The header reader and its string and list readers over arbitrary text.

#include "fuzz_support.hpp"
#include "ostrel/parser/scanner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text = ostrel_fuzz::as_text(data, size);
    ostrel_parser::HeaderInfo header = ostrel_parser::parse_header(text);
    (void)header;
    if (auto string = ostrel_parser::parse_header_string(text)) FUZZ_REQUIRE(string->second.size() <= size);
    if (auto list = ostrel_parser::parse_header_list(text)) FUZZ_REQUIRE(list->second.size() <= size);
    return 0;
}
