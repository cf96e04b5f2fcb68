#pragma once
// Reading IFCX layer files from disk and finding the local documents they import. Runs without
// the interpreter lock: failures come back as values and become Python exceptions later.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/parser/ifcx/document.hpp"

namespace ostrel_py {

struct LayerFailure {
    enum class Kind { Os, Format } kind;
    int os_error = 0;            // errno, for Kind::Os; 0 when the message says it all
    std::filesystem::path file;  // the file concerned
    std::string message;
};

struct LayerFiles {
    std::vector<ostrel_parser::ifcx::IfcxFile> documents;  // composition order, weakest first
    std::optional<LayerFailure> failure;
};

// Reads the files in the given order. With follow_imports, each file is preceded by the local
// documents it imports, recursively, imports before importers; an import is followed only when
// its URI is a relative reference without scheme, query or fragment that leads (after
// resolving symbolic links) to a file inside the directory of the file named in `paths` that
// started the chain. Every document is composed once, except that the named files always take
// their given place. Followed imports are removed from the documents' import lists; the others
// stay there as references.
LayerFiles read_layer_files(const std::vector<std::filesystem::path>& paths, bool follow_imports);

// The file an import URI names, relative to the importing document's directory, or nothing when
// the URI is not a plain relative reference (scheme, absolute path, query, fragment, a NUL).
std::optional<std::filesystem::path> local_import_path(std::string_view uri, const std::filesystem::path& importer_dir);

}  // namespace ostrel_py
