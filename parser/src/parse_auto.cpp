/*
 * Chooses a parser by the first byte that is not blank: '{' sends the text to the IFCX model,
 * anything else, empty text included, to the STEP parser. Either way the caller gets one shared
 * model.
 */
#include "ostrel/parser/parse_auto.hpp"

#include "ostrel/model/unicode.hpp"
#include "ostrel/parser/ifcx/model.hpp"
#include "ostrel/parser/step_parser.hpp"

namespace ostrel_parser {

ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> parse_auto(SharedText content) {
    if (content.view.substr(0, 3) == "\xEF\xBB\xBF") content.view.remove_prefix(3);
    // The blanks are skipped for this test only; both parsers still receive them.
    std::size_t blank = ostrel_model::unicode::leading_white_space(content.view);
    if (blank < content.view.size() && content.view[blank] == '{') {
        auto model = ifcx::IfcxModel::parse(content.view);
        if (!model) return ostrel_model::make_err(std::move(model).error());
        return ostrel_model::SharedModel(std::move(model).value());
    }
    return ostrel_model::SharedModel(StepParser(true, true).run(std::move(content)));
}

ostrel_model::Result<ostrel_model::SharedModel, ostrel_model::ParseError> parse_auto(std::string_view content) {
    return parse_auto(SharedText::copy_of(content));
}

}  // namespace ostrel_parser
