/*
 * Scans STEP text once to find where each instance record lies, and builds the indexes that later
 * let single records be decoded. The scanner yields records in file order; build_indexes gives
 * each type a slot, lists ids by slot and hands the spans to EntityIndex::from_entries. That
 * function picks a direct table, a sorted array with a bitmap, or a sorted array with a block
 * directory, depending on how densely the ids lie, and lookups follow the same choice. Spans are
 * offsets, so they have meaning only for the text that was scanned. Header parsing is independent
 * of all this and reads its fields straight from the text.
 */
#include "ostrel/parser/scanner.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "ostrel/model/unicode.hpp"
#include "step_text.hpp"

namespace ostrel_parser {

using ostrel_model::EntityId;
using ostrel_model::IfcType;
using step_text::npos;

namespace {

bool is_name_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Stable LSD radix sort on the 32-bit id; input that is already in order is left as it is.
void sort_by_id(std::vector<EntityIndex::Entry>& entries) {
    auto by_id = [](const EntityIndex::Entry& a, const EntityIndex::Entry& b) { return a.id < b.id; };
    if (std::is_sorted(entries.begin(), entries.end(), by_id)) return;
    std::vector<EntityIndex::Entry> buffer(entries.size());
    // Low half first, then high half. As each pass is stable, the second keeps the order of the
    // first among equal high halves: 0x00020001 and 0x00010002 keep that order in pass one and
    // change places in pass two.
    for (int shift = 0; shift < 32; shift += 16) {
        std::vector<std::size_t> offsets(65537, 0);
        // Counting one place up makes offsets[k], after the running sum, the position of the first
        // entry with key k. Keys 5, 3, 5 give offsets[3] = 0 and offsets[5] = 1.
        for (const auto& e : entries) ++offsets[((e.id >> shift) & 0xFFFF) + 1];
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
        // Taking entries in their current order and advancing the offset after each is what makes
        // the pass stable.
        for (const auto& e : entries) buffer[offsets[(e.id >> shift) & 0xFFFF]++] = e;
        entries.swap(buffer);
    }
}

// Maps each distinct spelling of a type name to its slot. Files use a few hundred spellings
// over millions of records, so the lookup is a cheap hash of the first and last bytes into an
// open-addressing table, confirmed by one comparison.
class SpellingTable {
public:
    // Also marks an empty table entry, so it can never serve as a real slot.
    static constexpr uint32_t kMissing = UINT32_MAX;

    uint32_t find(std::string_view name) const {
        if (entries_.empty()) return kMissing;
        // Probing runs on until the name or an empty entry turns up. It ends because insert keeps
        // the table at most half full.
        for (std::size_t i = hash(name) & mask_;; i = (i + 1) & mask_) {
            const auto& e = entries_[i];
            if (e.slot == kMissing) return kMissing;
            if (e.name == name) return e.slot;
        }
    }

    // The name must not be in the table yet, as nothing here checks for it. Only a view is stored,
    // so the text behind it has to outlive the table.
    void insert(std::string_view name, uint32_t slot) {
        if ((count_ + 1) * 2 > entries_.size()) grow();
        place(name, slot);
        ++count_;
    }

private:
    struct Entry {
        std::string_view name;
        uint32_t slot = kMissing;
    };

    static uint64_t load8(const char* p, std::size_t n) {
        uint64_t v = 0;
        // Copies no more than the name has, leaving the other bytes zero, and works at any
        // alignment.
        std::memcpy(&v, p, n < 8 ? n : 8);
        return v;
    }
    // A name of up to 8 bytes is held whole in head; a longer one adds its last 8 bytes, which may
    // overlap the first. Long names that differ only in the middle collide when their lengths
    // match, and the comparison in find tells them apart.
    static std::size_t hash(std::string_view s) {
        uint64_t head = load8(s.data(), s.size());
        uint64_t tail = s.size() > 8 ? load8(s.data() + s.size() - 8, 8) : 0;
        uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ s.size()) * 0xFF51AFD7ED558CCDULL;
        // The mask keeps only low bits, so the high bits are folded down into them.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void place(std::string_view name, uint32_t slot) {
        std::size_t i = hash(name) & mask_;
        while (entries_[i].slot != kMissing) i = (i + 1) & mask_;
        entries_[i] = Entry{name, slot};
    }
    void grow() {
        std::vector<Entry> old = std::move(entries_);
        // Starting at 256 and doubling keeps the size a power of two, which mask_ relies on. All
        // names are placed again because their home position changes with the mask.
        entries_.assign(old.empty() ? 256 : old.size() * 2, Entry{});
        mask_ = entries_.size() - 1;
        for (const Entry& e : old)
            if (e.slot != kMissing) place(e.name, e.slot);
    }

    std::vector<Entry> entries_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace

EntityScanner::EntityScanner(std::string_view content) : content_(content) {
    std::size_t data = content.find("DATA;");
    // Starting behind the keyword keeps header text out of the scan; without the keyword the scan
    // covers the whole text.
    position_ = data == npos ? 0 : data + 5;
}

namespace {

bool is_step_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Past the whitespace and comments at pos; npos when an unterminated comment runs to the end.
std::size_t skip_space_and_comments(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (is_step_space(text[pos])) {
            ++pos;
        } else if (step_text::is_comment_start(text, pos)) {
            pos = step_text::comment_end(text, pos);
            if (pos == npos) return npos;
        } else {
            break;
        }
    }
    return pos;
}

}  // namespace

// Each turn of the loop either returns or moves position_ forward, so the scan ends on all input.
// A nullopt means no more records, and ended_inside_record_ then tells text that broke off within
// a comment or record from a normal end.
std::optional<ScannedRecord> EntityScanner::next_entity() {
    const std::string_view text = content_;
    const std::size_t n = text.size();
    while (true) {
        // Between records comments count as whitespace: a '#' inside one is never a record.
        std::size_t hash = step_text::find_first_of2(text, position_, '#', '/');
        if (hash == npos) return std::nullopt;
        if (text[hash] == '/') {
            if (step_text::is_comment_start(text, hash)) {
                std::size_t end = step_text::comment_end(text, hash);
                if (end == npos) {
                    ended_inside_record_ = true;
                    return std::nullopt;
                }
                position_ = end;
                // After a comment the preceding byte is '/', which the test below would refuse;
                // this position lets a '#' directly behind the comment start a record.
                after_comment_ = end;
            } else {
                // A lone '/' is ordinary text, so only that byte is passed.
                position_ = hash + 1;
            }
            continue;
        }
        // A record starts where whitespace may stand: at the start, after whitespace, a ';' or
        // a comment. Any other '#' (a reference in text the scan passes over) is not one.
        if (hash != 0 && hash != after_comment_) {
            char before = text[hash - 1];
            if (before != ';' && !is_step_space(before)) { position_ = hash + 1; continue; }
        }
        std::size_t p = hash + 1;
        while (p < n && step_text::is_ascii_digit(text[p])) ++p;
        if (p == hash + 1) { position_ = hash + 1; continue; }
        const std::size_t digits_end = p;
        uint32_t id = 0;
        // from_chars reports a number that does not fit instead of wrapping, 4294967296 being the
        // first such. The verdict is only stored here, because the end of the record must still be
        // found to scan on behind it.
        auto conv = std::from_chars(text.data() + hash + 1, text.data() + p, id);
        bool id_fits = conv.ec == std::errc();
        p = skip_space_and_comments(text, p);
        if (p == npos || p >= n) {
            ended_inside_record_ = true;
            return std::nullopt;
        }
        // Without '=' this was a reference, not a definition. Scanning resumes at the byte that
        // broke the pattern, since that byte may itself open a record, as the second '#' does in
        // "#1 #2=".
        if (text[p] != '=') { position_ = p; continue; }
        p = skip_space_and_comments(text, p + 1);
        if (p == npos || p >= n) {
            ended_inside_record_ = true;
            return std::nullopt;
        }
        std::size_t name_start = p;
        while (p < n && is_name_byte(text[p])) ++p;
        // A body that does not open with a name, such as "#5=(", is passed over.
        if (p == name_start) { position_ = p; continue; }
        std::size_t semi = p < n ? step_text::find_record_end(text, p) : npos;
        if (semi == npos) {
            ended_inside_record_ = true;
            return std::nullopt;
        }
        position_ = semi + 1;
        // A number too large for an instance id: the record is passed over, scanning goes on.
        if (!id_fits) {
            oversized_.push_back(OversizedRecord{text.substr(hash + 1, digits_end - hash - 1), hash, semi + 1});
            continue;
        }
        // The range runs from the '#' to one past the ';'. A record "#12=A;" at offset 100 has
        // start 100 and end 106.
        return ScannedRecord{text.substr(name_start, p - name_start), id, hash, semi + 1};
    }
}

// Has to mirror the layouts from_entries builds: the dense table first, then the bitmap if
// present_ is filled, otherwise the directory. nullptr means the id has no record, and a returned
// pointer leads into the index itself.
const EntityIndex::Span* EntityIndex::lookup(uint32_t id) const {
    if (dense_) {
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller id.
        if (id < base_ || id - base_ >= dense_spans_.size()) return nullptr;
        const Span& s = dense_spans_[id - base_];
        // Length zero marks a hole in the table; a scanned record is never empty, so the two
        // cannot be confused.
        return s.length ? &s : nullptr;
    }
    if (sparse_.empty() || id < base_) return nullptr;
    if (!present_.empty()) {
        uint32_t offset = id - base_;
        std::size_t word = offset >> 6;
        if (word >= present_.size()) return nullptr;
        uint64_t bit = uint64_t{1} << (offset & 63);
        if (!(present_[word] & bit)) return nullptr;
        // The position in sparse_ is the number of present ids below this one: rank_ counts those
        // in earlier words, the popcount those in this word. With ids 100, 103 and 170, id 170 has
        // offset 70, so word 1 and bit 6; rank_[1] is 2 and no lower bit is set, giving
        // sparse_[2].
        return &sparse_[rank_[word] + static_cast<uint32_t>(std::popcount(present_[word] & (bit - 1)))].span;
    }
    std::size_t block = (id - base_) >> kBlockShift;
    // The directory ends with a closing entry, so a block needs its successor too; ids past the
    // last block stop here.
    if (block + 1 >= directory_.size()) return nullptr;
    auto first = sparse_.begin() + directory_[block], last = sparse_.begin() + directory_[block + 1];
    auto it = std::lower_bound(first, last, id, [](const Entry& e, uint32_t v) { return e.id < v; });
    return (it != last && it->id == id) ? &it->span : nullptr;
}

std::optional<std::pair<uint64_t, uint64_t>> EntityIndex::find(uint32_t id) const {
    const Span* s = lookup(id);
    if (!s) return std::nullopt;
    return std::make_pair(s->start, s->start + s->length);
}

std::optional<uint32_t> EntityIndex::type_slot(uint32_t id) const {
    const Span* s = lookup(id);
    if (!s) return std::nullopt;
    return s->type_slot;
}

// Both layouts give the ids in ascending order, each number once, whatever their order in the
// file.
std::vector<EntityId> EntityIndex::ids() const {
    std::vector<EntityId> out;
    out.reserve(count_);
    if (dense_) {
        for (std::size_t i = 0; i < dense_spans_.size(); ++i)
            if (dense_spans_[i].length) out.emplace_back(static_cast<uint32_t>(base_ + i));
    } else {
        for (const Entry& e : sparse_) out.emplace_back(e.id);
    }
    return out;
}

// Consumes the entries, which must arrive in file order: of several records with one number, the
// last wins in each layout.
EntityIndex EntityIndex::from_entries(std::vector<Entry>&& entries) {
    EntityIndex index;
    if (entries.empty()) return index;
    uint32_t lo = entries.front().id, hi = lo;
    for (const Entry& e : entries) {
        lo = std::min(lo, e.id);
        hi = std::max(hi, e.id);
    }
    // Computed in 64 bits because ids from 0 to 4294967295 span 4294967296, which would wrap to 0
    // in 32. The dense limit below allows 1000 records a span of up to 6096.
    uint64_t span = static_cast<uint64_t>(hi) - lo + 1;
    // Offset-based dense table while it costs at most about twice the sorted table.
    if (span <= 2 * static_cast<uint64_t>(entries.size()) + 4096) {
        index.dense_ = true;
        index.base_ = lo;
        index.dense_spans_.assign(static_cast<std::size_t>(span), Span{});
        for (const Entry& e : entries) {
            Span& s = index.dense_spans_[e.id - lo];
            // Counted only when the place was still empty, so repeated numbers overwrite the span
            // without raising count_.
            if (!s.length) ++index.count_;
            s = e.span;
        }
    } else {
        // Sorted by id, file order kept among equal ids; of several records with one number
        // the later one stays.
        index.dense_ = false;
        sort_by_id(entries);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // After the sort equal ids are neighbours. Overwriting the last kept entry makes the
            // later record win: 4, 7 (first), 7 (second), 9 shrinks to 4, 7 (second), 9.
            if (kept > 0 && entries[kept - 1].id == entries[i].id) entries[kept - 1] = entries[i];
            else entries[kept++] = entries[i];
        }
        entries.resize(kept);
        index.count_ = kept;
        index.base_ = entries.front().id;
        uint64_t id_span = static_cast<uint64_t>(entries.back().id) - index.base_ + 1;
        // The bitmap costs id_span / 64 * 12 bytes: kept to at most 6 bytes per record.
        if (id_span <= 32 * static_cast<uint64_t>(kept)) {
            // Rounded up to whole words, so a span of 65 ids takes two.
            std::size_t words = static_cast<std::size_t>((id_span + 63) / 64);
            index.present_.assign(words, 0);
            index.rank_.assign(words, 0);
            for (const Entry& entry : entries) {
                uint32_t offset = entry.id - index.base_;
                index.present_[offset >> 6] |= uint64_t{1} << (offset & 63);
            }
            uint32_t before = 0;
            for (std::size_t w = 0; w < words; ++w) {
                // Holds the number of records in the words before this one; lookup adds the part
                // within the word itself.
                index.rank_[w] = before;
                before += static_cast<uint32_t>(std::popcount(index.present_[w]));
            }
            index.sparse_ = std::move(entries);
            // directory_ stays empty in this layout, which is why lookup tests present_ before
            // using it.
            return index;
        }
        // Directory of where each block of 4096 ids starts, so a lookup searches one block.
        uint32_t last_block = (entries.back().id - index.base_) >> kBlockShift;
        // One entry more than there are blocks, so that directory_[b] and directory_[b + 1] bound
        // block b even for the last. Offsets 0, 5000 and 9000 fall in blocks 0, 1 and 2 and give
        // the directory 0, 1, 2, 3.
        index.directory_.assign(static_cast<std::size_t>(last_block) + 2, 0);
        std::size_t e = 0;
        for (uint32_t b = 0; b <= last_block + 1; ++b) {
            // Shifted in 64 bits, since the start of the closing block can reach 2^32.
            uint64_t block_start = static_cast<uint64_t>(b) << kBlockShift;
            while (e < entries.size() && entries[e].id - index.base_ < block_start) ++e;
            index.directory_[b] = static_cast<uint32_t>(e);
        }
        index.sparse_ = std::move(entries);
    }
    return index;
}

std::optional<uint32_t> TypeIndex::slot_of(const IfcType& type) const {
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == type) return static_cast<uint32_t>(i);
    return std::nullopt;
}

// Makes a single pass over the text. Recognising a type name is the costly step, so it happens
// once per spelling: a repeat of the previous name needs one comparison, another known name a
// table lookup.
IndexedContent build_indexes(std::string_view content) {
    IndexedContent out;
    std::vector<EntityIndex::Entry> entries;
    // Generous: pages of a large reservation are only touched as records fill them.
    entries.reserve(content.size() / 24 + 16);
    // Each distinct spelling of a type name is recognised once; spellings of one type share a slot.
    SpellingTable spellings;
    std::string_view last_name;
    uint32_t last_slot = 0;
    EntityScanner scanner(content);
    while (auto rec = scanner.next_entity()) {
        uint32_t slot;
        // The scanner returns no empty names, so the initial empty last_name never matches and
        // last_slot is not used before it has been set.
        if (rec->type_name == last_name) {
            slot = last_slot;
        } else {
            slot = spellings.find(rec->type_name);
            if (slot == SpellingTable::kMissing) {
                IfcType type = IfcType::parse(rec->type_name);
                auto existing = out.types.slot_of(type);
                if (existing) {
                    slot = *existing;
                } else {
                    // types and ids grow together, so one slot number addresses both.
                    slot = static_cast<uint32_t>(out.types.types.size());
                    out.types.types.push_back(std::move(type));
                    out.types.ids.emplace_back();
                }
                spellings.insert(rec->type_name, slot);
            }
            last_name = rec->type_name;
            last_slot = slot;
        }
        // Lists scanned records in file order, repeated numbers included. The entity index keeps
        // just one span per number, which is why entities_by_type checks the type again.
        out.types.ids[slot].emplace_back(rec->id);
        uint64_t length = rec->end - rec->start;
        // Records longer than 4 GiB cannot be addressed by the index and are left out.
        if (length > UINT32_MAX) continue;
        entries.push_back({EntityIndex::Span{rec->start, static_cast<uint32_t>(length), slot}, rec->id});
        // step_text_complete searches from here on, so the terminator's text inside a record's
        // string does not count as the end of the file.
        out.summary.last_record_end = rec->end;
    }
    out.summary.cut_short = scanner.ended_inside_record();
    out.entities = EntityIndex::from_entries(std::move(entries));
    return out;
}

bool step_text_complete(std::string_view content, const ScanSummary& summary) {
    if (summary.cut_short) return false;
    constexpr std::string_view kEnd = "END-ISO-10303-21;";
    // The terminator normally closes the text: search its tail first.
    std::size_t from = std::max<std::size_t>(summary.last_record_end, content.size() > 4096 ? content.size() - 4096 : 0);
    if (content.find(kEnd, from) != npos) return true;
    // Searches the stretch between the last record and the tail. It reaches 16 bytes into the
    // tail, one less than the terminator's 17, so a terminator lying across the boundary is found
    // as well.
    return from > summary.last_record_end &&
           content.substr(0, from + kEnd.size() - 1).find(kEnd, summary.last_record_end) != npos;
}

EntityIndex build_index(std::string_view content) { return build_indexes(content).entities; }

// ---- header ----

namespace {

std::size_t skip_unicode_ws_and_comments(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (step_text::is_comment_start(text, pos)) {
            std::size_t end = step_text::comment_end(text, pos);
            // An unterminated comment swallows the rest. Returning the size and not npos lets
            // callers pass the result straight to substr.
            if (end == npos) return text.size();
            pos = end;
            continue;
        }
        std::size_t next = pos;
        // Decoding advances next by one character; pos follows only if that character was white
        // space, so the result points at the first one that is not.
        if (!ostrel_model::unicode::is_white_space(ostrel_model::unicode::decode_utf8(text, next))) break;
        pos = next;
    }
    return pos;
}

// The next ',' outside comments (comments may sit between FILE_NAME fields).
std::size_t find_field_comma(std::string_view text) {
    std::size_t pos = 0;
    while (true) {
        // Quotes are not considered here; header parsing calls this after it has stepped past a
        // field's string.
        pos = step_text::find_first_of2(text, pos, ',', '/');
        if (pos == npos) return npos;
        if (text[pos] == ',') return pos;
        if (step_text::is_comment_start(text, pos)) {
            pos = step_text::comment_end(text, pos);
            if (pos == npos) return npos;
        } else {
            ++pos;
        }
    }
}

}  // namespace

// Returns the text of the next string and whatever follows it, or nullopt if neither a string nor
// '$' comes next. A '$' reads as empty text, so it cannot be told from ''.
std::optional<std::pair<std::string, std::string_view>> parse_header_string(std::string_view text) {
    std::size_t pos = skip_unicode_ws_and_comments(text, 0);
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == '$') return std::make_pair(std::string(), text.substr(pos + 1));
    if (text[pos] != '\'') return std::nullopt;
    std::size_t close = step_text::find_string_end(text, pos + 1);
    if (close == npos) return std::nullopt;
    std::string value;
    std::string_view raw = text.substr(pos + 1, close - pos - 1);
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        value.push_back(raw[i]);
        // A doubled quote stands for one: the first is kept and the second skipped, so 'a''b'
        // becomes a'b. Other escapes stay as written.
        if (raw[i] == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') ++i;
    }
    return std::make_pair(std::move(value), text.substr(close + 1));
}

// Tolerant by design of its result: without '(' the list is empty and the text is handed back from
// there, and without ')' the items read so far are returned.
std::optional<std::pair<std::vector<std::string>, std::string_view>> parse_header_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = skip_unicode_ws_and_comments(text, 0);
    if (pos >= text.size() || text[pos] != '(') return std::make_pair(std::move(items), text.substr(pos));
    std::string_view rest = text.substr(pos + 1);
    while (true) {
        std::size_t p = skip_unicode_ws_and_comments(rest, 0);
        rest = rest.substr(p);
        if (rest.empty()) break;
        if (rest.front() == ')') return std::make_pair(std::move(items), rest.substr(1));
        if (auto s = parse_header_string(rest)) {
            // Empty items are left out, so the first element is the first one with text.
            if (!s->first.empty()) items.push_back(std::move(s->first));
            rest = s->second;
            rest = rest.substr(skip_unicode_ws_and_comments(rest, 0));
            if (!rest.empty() && rest.front() == ',') rest = rest.substr(1);
            continue;
        }
        // An item that is not a string is skipped up to the next ',' or ')'. The comma is consumed
        // while the bracket is left for the loop, so (FOO,'a') gives just a.
        std::size_t stop = rest.find_first_of(",)");
        if (stop == npos) { rest = {}; break; }
        rest = rest.substr(stop);
        if (rest.front() == ',') rest = rest.substr(1);
    }
    return std::make_pair(std::move(items), rest);
}

// Reads what it can and leaves the rest unset. The schema and FILE_NAME are looked up separately,
// so a missing schema does not prevent reading the name fields.
HeaderInfo parse_header(std::string_view content) {
    HeaderInfo info;
    std::size_t h = content.find("HEADER;");
    if (h == npos) h = 0;
    // An ENDSEC; before the HEADER; does not close it: the region then runs from HEADER;
    // to the first ENDSEC; after it (or to the end).
    std::size_t e = content.find("ENDSEC;", h);
    if (e == npos) e = content.size();
    std::string_view region = content.substr(h, e - h);

    std::size_t schema = region.find("FILE_SCHEMA");
    if (schema != npos) {
        std::size_t open = region.find("((", schema);
        if (open != npos) {
            std::size_t close = region.find("))", open);
            if (close != npos) {
                // The schema is the text between the first two quotes, so (('IFC4')) gives IFC4;
                // further names in the list are ignored.
                std::string_view inner = region.substr(open, close - open);
                std::size_t q1 = inner.find('\'');
                if (q1 != npos) {
                    std::size_t q2 = inner.find('\'', q1 + 1);
                    if (q2 != npos) info.schema_version = std::string(inner.substr(q1 + 1, q2 - q1 - 1));
                }
            }
        }
    }

    std::size_t fname = region.find("FILE_NAME");
    if (fname == npos) return info;
    std::size_t paren = region.find('(', fname);
    if (paren == npos) return info;
    std::string_view rest = region.substr(paren + 1);

    // The helpers share rest as their cursor and move it only on success, so they must be called
    // in the order the fields are written.
    auto next_field = [&rest]() -> bool {
        std::size_t comma = find_field_comma(rest);
        if (comma == npos) return false;
        rest = rest.substr(comma + 1);
        return true;
    };
    auto read_string = [&rest](std::optional<std::string>& field) -> bool {
        auto s = parse_header_string(rest);
        if (!s) return false;
        field = std::move(s->first);
        rest = s->second;
        return true;
    };
    auto read_first_of_list = [&rest](std::optional<std::string>& field) -> bool {
        auto l = parse_header_list(rest);
        if (!l) return false;
        // An empty list leaves the field unset but still counts as read, so the fields after it
        // are reached.
        if (!l->first.empty()) field = std::move(l->first.front());
        rest = l->second;
        return true;
    };

    if (!read_string(info.file_name)) return info;
    // next_field has to run first, as it steps over the comma. The first field that cannot be read
    // ends the parse, and those already read are kept.
    if (!next_field() || !read_string(info.timestamp)) return info;
    if (!next_field() || !read_first_of_list(info.author)) return info;
    if (!next_field() || !read_first_of_list(info.organization)) return info;
    if (!next_field() || !read_string(info.preprocessor_version)) return info;
    if (!next_field() || !read_string(info.originating_system)) return info;
    return info;
}

}  // namespace ostrel_parser
