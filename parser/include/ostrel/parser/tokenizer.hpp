#pragma once
// Decodes the text of one STEP entity record, e.g. #12=IFCWALL('x',#5,$,(#7,#8),.T.);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel/model/result.hpp"
#include "ostrel/model/step_number.hpp"
#include "ostrel/model/types.hpp"

namespace ostrel_parser {

struct ParsedRecord {
    ostrel_model::EntityId id;
    std::string_view type_name;  // view into the record text, case as written
    ostrel_model::AttributeList attributes;
};

// Lists nested deeper than this make the record fail to decode, like any malformed record.
inline constexpr int kMaxListDepth = 256;


// The record's instance number, type name and attributes, or an error message.
ostrel_model::Result<ParsedRecord, std::string> parse_entity(std::string_view text);

}  // namespace ostrel_parser
