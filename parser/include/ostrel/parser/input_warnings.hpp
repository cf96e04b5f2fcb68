#pragma once
// What a user should be told about the text a model was read from, when the read succeeded but
// probably not as meant: a file name passed as text, an IFCX document given to the STEP reader,
// an empty or non-STEP text, STEP text cut short.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/model/traits.hpp"

namespace ostrel_parser {

enum class InputSource : uint8_t {
    StepText,  // text given to an entry point that reads STEP only
    AnyText,   // text given to an entry point that detects the format
    File,      // the content of a file
};

std::vector<std::string> input_warnings(std::string_view content, const ostrel_model::IfcModel& model, InputSource source);

}  // namespace ostrel_parser
