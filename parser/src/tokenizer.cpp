/*
 * Parses the text of one record, such as #12=NAME('a',(1,2)), into its id, type name and attribute
 * values. The record head is read in a straight line; after that, list and token parsing call each
 * other for nested lists and typed values. They share one cursor, one error message and a
 * per-thread stack on which unfinished lists gather their items. A token that does not match puts
 * the cursor back, so the caller can report where reading stopped.
 */
#include "ostrel/parser/tokenizer.hpp"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include "ostrel/model/unicode.hpp"
#include "step_text.hpp"

namespace ostrel_parser {
namespace {

using ostrel_model::AttributeList;
using ostrel_model::AttributeValue;
using ostrel_model::EntityId;
namespace unicode = ostrel_model::unicode;
using step_text::is_ascii_digit;

constexpr bool is_ascii_identifier(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Use one at a time per thread: the constructor clears the scratch list, which every instance on
// the thread shares.
class RecordParser {
public:
    explicit RecordParser(std::string_view text) : text_(text) { scratch_.clear(); }
    ~RecordParser() {
        // A failed parse returns with items still on the scratch list; they are dropped here.
        scratch_.clear();
        // One huge record (a point list of millions) should not pin its memory in the thread.
        if (scratch_.capacity() > kKeptScratch) AttributeList().swap(scratch_);
    }
    RecordParser(const RecordParser&) = delete;
    RecordParser& operator=(const RecordParser&) = delete;

    ostrel_model::Result<ParsedRecord, std::string> run() {
        using ostrel_model::make_err;
        skip_leading_white_space();
        if (pos_ >= text_.size() || text_[pos_] != '#') return make_err(std::string("Expected # at start of entity"));
        ++pos_;
        std::size_t digits_start = pos_;
        while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) ++pos_;
        if (pos_ == digits_start) return make_err(std::string("Expected entity ID"));
        uint32_t id = 0;
        // An id above 4294967295 does not fit and fails the whole record, unlike an oversized
        // reference among the attributes.
        if (!parse_u32(text_.substr(digits_start, pos_ - digits_start), id))
            return make_err(std::string("Invalid entity ID"));
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != '=') return make_err(std::string("Expected = after entity ID"));
        ++pos_;
        skip_ws();
        std::size_t name_start = pos_;
        skip_identifier();
        if (pos_ == name_start) return make_err(std::string("Expected type name"));
        std::string_view type_name = text_.substr(name_start, pos_ - name_start);
        skip_ws();
        ParsedRecord rec{EntityId(id), type_name, {}};
        if (!expect('(')) return make_err(attr_error("expected '('"));
        if (!parse_list_body(rec.attributes, 1)) return make_err(attr_error(error_));
        return rec;
    }

private:
    std::string attr_error(std::string_view what) const {
        return "Failed to parse attributes: " + std::string(what) + " at offset " + std::to_string(pos_);
    }

    // Succeeds if the whole run of digits was consumed and fits in 32 bits.
    static bool parse_u32(std::string_view digits, uint32_t& out) {
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return res.ec == std::errc() && res.ptr == digits.data() + digits.size();
    }

    // Accepts Unicode white space, which skip_ws does not. An unterminated comment stops the skip
    // at its slash, so run then reports the missing '#'.
    void skip_leading_white_space() {
        while (pos_ < text_.size()) {
            if (step_text::is_comment_start(text_, pos_)) {
                std::size_t end = step_text::comment_end(text_, pos_);
                if (end == step_text::npos) return;
                pos_ = end;
                continue;
            }
            std::size_t next = pos_;
            if (!unicode::is_white_space(unicode::decode_utf8(text_, next))) return;
            pos_ = next;
        }
    }

    // Between tokens only space, tab, LF and CR count as whitespace, plus comments.
    void skip_ws() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (step_text::is_comment_start(text_, pos_)) {
                std::size_t end = step_text::comment_end(text_, pos_);
                // The cursor stays on the slash, so the caller's next expected character fails to
                // match there.
                if (end == step_text::npos) return;
                pos_ = end;
            } else {
                return;
            }
        }
    }

    // Decodes on a copy of the cursor, so looking ahead moves nothing.
    bool at_identifier_char() const {
        if (pos_ >= text_.size()) return false;
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c < 0x80) return is_ascii_identifier(c);
        std::size_t next = pos_;
        return unicode::is_alphanumeric(unicode::decode_utf8(text_, next));
    }

    // May consume nothing; callers compare the cursor before and after to notice an empty name.
    void skip_identifier() {
        while (pos_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c < 0x80) {
                if (!is_ascii_identifier(c)) return;
                ++pos_;
            } else {
                std::size_t next = pos_;
                if (!unicode::is_alphanumeric(unicode::decode_utf8(text_, next))) return;
                pos_ = next;
            }
        }
    }

    bool expect(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) { ++pos_; return true; }
        return false;
    }

    // After '(' : tokens separated by commas, then ')'. The items gather on the scratch stack
    // and move to `out` at the end, so that every list is allocated once at its exact size.
    bool parse_list_body(AttributeList& out, int depth) {
        // Nested lists and typed arguments both pass depth + 1, so this bounds the recursion
        // however they are mixed.
        if (depth > kMaxListDepth) { error_ = "nesting too deep"; return false; }
        skip_ws();
        if (expect(')')) return true;
        std::size_t before = pos_;
        // Marks where this list's items begin on the shared stack. In (1,(2,3),4) the inner list
        // starts at base 1, moves 2 and 3 out and shrinks the stack back to 1; then the finished
        // list goes on as the second item and 4 as the third.
        const std::size_t base = scratch_.size();
        if (parse_token(scratch_, depth)) {
            while (true) {
                // Kept so the cursor can return to the comma if no item follows it.
                std::size_t comma_at = pos_;
                skip_ws();
                if (!expect(',')) { pos_ = comma_at; break; }
                skip_ws();
                if (!starts_token() || !parse_token(scratch_, depth)) {
                    // A token that fails part way, such as an unterminated string, keeps its own
                    // message. When nothing readable follows the comma, the missing ')' is
                    // reported at the comma instead: #1=A(1,) fails at offset 6.
                    if (!error_.empty() && error_ != "no token") return false;
                    pos_ = comma_at;  // the list ends before this comma
                    break;
                }
            }
        } else {
            if (error_ != "no token") return false;
            pos_ = before;
        }
        skip_ws();
        if (!expect(')')) { error_ = "expected ')'"; return false; }
        out.assign(std::make_move_iterator(scratch_.begin() + static_cast<std::ptrdiff_t>(base)),
                   std::make_move_iterator(scratch_.end()));
        // Drops the moved-from items but keeps the capacity for the lists that follow.
        scratch_.resize(base);
        return true;
    }

    // Digits need no case of their own, as at_identifier_char accepts them.
    bool starts_token() const {
        if (pos_ >= text_.size()) return false;
        char c = text_[pos_];
        return c == '#' || c == '\'' || c == '$' || c == '*' || c == '.' || c == '-' || c == '(' || at_identifier_char();
    }

    // Parses one token into out. On failure error_ says why; "no token" means nothing matched.
    bool parse_token(AttributeList& out, int depth) {
        error_.clear();
        if (pos_ >= text_.size()) { error_ = "no token"; return false; }
        char c = text_[pos_];
        switch (c) {
            case '#': {
                std::size_t start = pos_ + 1, p = start;
                while (p < text_.size() && is_ascii_digit(text_[p])) ++p;
                if (p == start) { error_ = "no token"; return false; }
                uint32_t id = 0;
                // A reference too large for 32 bits becomes id 0 and parsing goes on.
                if (!parse_u32(text_.substr(start, p - start), id)) id = 0;
                pos_ = p;
                out.push_back(AttributeValue::entity_ref(EntityId(id)));
                return true;
            }
            case '\'': {
                std::size_t close = step_text::find_string_end(text_, pos_ + 1);
                if (close == step_text::npos) { error_ = "unterminated string"; return false; }
                // The text between the quotes is passed on as written, with doubled quotes and
                // backslash sequences still in it.
                out.push_back(AttributeValue::string(text_.substr(pos_ + 1, close - pos_ - 1)));
                pos_ = close + 1;
                return true;
            }
            case '$': ++pos_; out.push_back(AttributeValue::null()); return true;
            case '*': ++pos_; out.push_back(AttributeValue::derived()); return true;
            case '.': {
                std::size_t start = ++pos_;
                skip_identifier();
                // Both dots are required. For .T. the name starts at offset 1 and the cursor ends
                // at 3, giving a length of 3 - 1 - 1 = 1. On a mismatch the cursor returns to the
                // first dot.
                if (pos_ == start || !expect('.')) { pos_ = start - 1; error_ = "no token"; return false; }
                out.push_back(AttributeValue::enumeration(text_.substr(start, pos_ - 1 - start)));
                return true;
            }
            case '(': {
                ++pos_;
                AttributeList items;
                if (!parse_list_body(items, depth + 1)) return false;
                out.push_back(AttributeValue::list(std::move(items)));
                return true;
            }
            default:
                break;
        }
        // Must come before the identifier test, which also accepts digits and would take 12 for a
        // type name.
        if (c == '-' || is_ascii_digit(c)) return parse_number(out);
        if (at_identifier_char()) {
            std::size_t name_start = pos_;
            skip_identifier();
            std::string_view name = text_.substr(name_start, pos_ - name_start);
            skip_ws();
            // A bare word without an argument list is no token, so the cursor returns to its
            // start.
            if (!expect('(')) { pos_ = name_start; error_ = "no token"; return false; }
            AttributeList args;
            if (!parse_list_body(args, depth + 1)) return false;
            out.push_back(AttributeValue::typed(name, std::move(args)));
            return true;
        }
        error_ = "no token";
        return false;
    }

    bool parse_number(AttributeList& out) {
        // The scan has to leave the cursor just past the number, since nothing here moves it.
        auto number = ostrel_model::scan_step_number(text_, pos_);
        if (!number) {
            error_ = "no token";
            return false;
        }
        out.push_back(number->is_float ? AttributeValue::real(number->real) : AttributeValue::integer(number->integer));
        return true;
    }

    // Counted in list items, not bytes: 65536 of them.
    static constexpr std::size_t kKeptScratch = 1 << 16;
    // One list per thread lets successive records reuse its capacity without locking.
    static AttributeList& thread_scratch() {
        thread_local AttributeList scratch;
        return scratch;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Cleared at the start of each parse_token call, so it describes the latest attempt.
    std::string error_;
    AttributeList& scratch_ = thread_scratch();
};

}  // namespace

// Text after the ')' that closes the attribute list is not looked at, so a trailing ';' makes no
// difference.
ostrel_model::Result<ParsedRecord, std::string> parse_entity(std::string_view text) {
    return RecordParser(text).run();
}

}  // namespace ostrel_parser
