/*
 * Turns a finished parse into at most one plain warning about input that gave no usable records or
 * stops early. The raw text loses its byte order mark and outer blanks, then goes through checks
 * that return at the first match, so their order decides which message wins. The file-name guess
 * and the quoted excerpt serve the case of a path passed where content was expected.
 */
#include "ostrel/parser/input_warnings.hpp"

#include <algorithm>

#include "ostrel/model/unicode.hpp"
#include "ostrel/parser/resolver.hpp"

namespace ostrel_parser {

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // Only the character from text is lowered, and only for ASCII letters, so suffix must already
    // be lower case: "A.IFC" matches ".ifc".
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

// One short line naming an IFC file, or holding a path separator.
bool looks_like_file_name(std::string_view text) {
    // A newline, semicolon, opening parenthesis or equals sign points to STEP content, so such
    // text is never taken for a path.
    if (text.empty() || text.size() > 4096 || text.find_first_of("\n;(=") != std::string_view::npos) return false;
    for (std::string_view ext : {".ifc", ".ifcx", ".ifczip", ".ifcxml", ".stp", ".step"})
        if (ends_with_ignoring_case(text, ext)) return true;
    return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

std::string quoted_start(std::string_view text) {
    constexpr std::size_t kShown = 80;
    std::string out = "'";
    out += text.substr(0, kShown);
    if (text.size() > kShown) out += "...";
    return out + "'";
}

}  // namespace

std::vector<std::string> input_warnings(std::string_view content, const ostrel_model::IfcModel& model, InputSource source) {
    const auto* resolver = dynamic_cast<const ResolverImpl*>(&model.resolver());
    if (!resolver) return {};  // an IFCX model: its reader reports its own errors
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::size_t blank = ostrel_model::unicode::leading_white_space(content);
    std::string_view text = content.substr(blank);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const char* what = source == InputSource::File ? "the file" : "the text";
    if (text.empty()) return {std::string(what) + " is empty: the model has no entities"};
    const uint64_t records = resolver->entity_count();
    if (source == InputSource::StepText && text.front() == '{')
        return {"the text is an IFCX (JSON) document, which this entry point reads as STEP and finds no records in: "
                "use ostrel.parse_auto (or ostrel.from_file for a file)"};
    if (records == 0 && source != InputSource::File && looks_like_file_name(text))
        return {"the text looks like a file name (" + quoted_start(text) +
                "), not STEP content, and holds no records: use ostrel.from_file to read a file"};
    // Records without a header pass this check and are judged only by the completeness check
    // below.
    if (records == 0 && content.find("ISO-10303-21") == std::string_view::npos)
        return {std::string(what) + " is not STEP: no ISO-10303-21 header and no records were found"};
    // Also reached with a header but no records, so the count in the message can be 0.
    if (!step_text_complete(resolver->content(), resolver->scan_summary()))
        return {std::string(what) + " ends before END-ISO-10303-21; (it may be cut short): " + std::to_string(records) +
                (records == 1 ? " record was read" : " records were read")};
    return {};
}

}  // namespace ostrel_parser
