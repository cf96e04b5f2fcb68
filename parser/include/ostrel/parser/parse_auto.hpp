#pragma once
// Chooses the reader from the first non-blank character: "{" is IFCX, anything else STEP.

#include "ostrel/model/traits.hpp"
#include "ostrel/parser/shared_text.hpp"

namespace ostrel_parser {

// A leading UTF-8 byte order mark is skipped before detection and reading.
ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> parse_auto(SharedText content);
ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> parse_auto(std::string_view content);

}  // namespace ostrel_parser
