#include "layer_files.hpp"

#include <set>

#include "ostrel/model/unicode.hpp"
#include "ostrel/parser/file_text.hpp"

namespace ostrel_py {

namespace fs = std::filesystem;
using ostrel_parser::ifcx::IfcxFile;

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole regular file as bytes, up to its size when opened. Pipes and devices are refused:
// they could block or never end.
std::optional<LayerFailure> read_regular_file(const fs::path& file, std::string& bytes) {
    auto read = ostrel_parser::read_regular_file(file.string());
    if (!read) {
        int err = read.error().os_error;
        return LayerFailure{LayerFailure::Kind::Os, err, file, err ? "" : "not a regular file"};
    }
    bytes = std::move(read).value();
    return std::nullopt;
}

std::optional<LayerFailure> read_document(const fs::path& file, IfcxFile& out) {
    std::string bytes;
    if (auto failure = read_regular_file(file, bytes)) return failure;
    if (!ostrel_model::unicode::is_valid_utf8(bytes))
        return LayerFailure{LayerFailure::Kind::Os, 0, file, "stream did not contain valid UTF-8"};
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t blank = ostrel_model::unicode::leading_white_space(text);
    if (blank == text.size() || text[blank] != '{')
        return LayerFailure{LayerFailure::Kind::Format, 0, file,
                            "not an IFCX document (only IFCX documents compose as layers)"};
    auto document = ostrel_parser::ifcx::read_ifcx_document(text);
    if (!document) return LayerFailure{LayerFailure::Kind::Format, 0, file, std::move(document).error()};
    out = std::move(document).value();
    return std::nullopt;
}

// True when `path` is `root` or lies below it; both are canonical.
bool lies_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

// Loads one named file and, before it, the local documents it imports.
class ImportWalk {
public:
    ImportWalk(LayerFiles& out, std::set<fs::path>& composed) : out_(out), composed_(composed) {}

    std::optional<LayerFailure> load(const fs::path& named) {
        std::error_code ec;
        fs::path file = fs::canonical(named, ec);
        if (ec) return LayerFailure{LayerFailure::Kind::Os, ec.value(), named, {}};
        root_ = file.parent_path();
        // Depth-first with an explicit stack: a document is composed after everything it
        // imports. A document met again while its own imports are still being read closes a
        // cycle and is not entered twice.
        struct Pending {
            fs::path file;
            IfcxFile document;
            std::size_t next_import = 0;
        };
        std::vector<Pending> stack;
        std::set<fs::path> on_stack{file};
        stack.push_back(Pending{file, {}});
        if (auto failure = read_document(file, stack.back().document)) return failure;
        while (!stack.empty()) {
            Pending& top = stack.back();
            auto& imports = top.document.imports;
            if (top.next_import < imports.size()) {
                auto target = local_import_path(imports[top.next_import].uri, top.file.parent_path());
                if (!target) {
                    ++top.next_import;
                    continue;
                }
                fs::path resolved = fs::canonical(*target, ec);
                if (ec) return LayerFailure{LayerFailure::Kind::Os, ec.value(), *target, {}};
                if (!lies_within(resolved, root_)) {  // kept as a reference
                    ++top.next_import;
                    continue;
                }
                imports.erase(imports.begin() + static_cast<std::ptrdiff_t>(top.next_import));
                if (composed_.count(resolved) || !on_stack.insert(resolved).second) continue;
                IfcxFile imported;
                if (auto failure = read_document(resolved, imported)) return failure;
                stack.push_back(Pending{resolved, std::move(imported)});  // `top` dangles from here on
                continue;
            }
            composed_.insert(top.file);
            on_stack.erase(top.file);
            out_.documents.push_back(std::move(top.document));
            stack.pop_back();
        }
        return std::nullopt;
    }

private:
    LayerFiles& out_;
    std::set<fs::path>& composed_;
    fs::path root_;
};

}  // namespace

std::optional<fs::path> local_import_path(std::string_view uri, const fs::path& importer_dir) {
    if (uri.empty() || uri.front() == '/') return std::nullopt;
    std::size_t scheme_end = uri.find(':');
    std::size_t first_slash = uri.find('/');
    if (scheme_end != std::string_view::npos && (first_slash == std::string_view::npos || scheme_end < first_slash))
        return std::nullopt;  // a scheme, or a first segment with a colon that would read as one
    if (uri.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%') {
            if (i + 2 >= uri.size()) return std::nullopt;
            int high = hex_digit(uri[i + 1]), low = hex_digit(uri[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(uri[i]);
        }
    }
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    return importer_dir / decoded;
}

LayerFiles read_layer_files(const std::vector<fs::path>& paths, bool follow_imports) {
    LayerFiles out;
    std::set<fs::path> composed;
    for (const fs::path& path : paths) {
        if (!follow_imports) {
            IfcxFile document;
            if (auto failure = read_document(path, document)) {
                out.failure = std::move(failure);
                return out;
            }
            out.documents.push_back(std::move(document));
            continue;
        }
        // A named file takes its given place even when an earlier file imported it already.
        std::error_code ec;
        composed.erase(fs::canonical(path, ec));
        if (auto failure = ImportWalk(out, composed).load(path)) {
            out.failure = std::move(failure);
            return out;
        }
    }
    return out;
}

}  // namespace ostrel_py
