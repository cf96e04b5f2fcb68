#pragma once
// Reading a model's file: regular files only, read up to their size when opened; binary
// content recognised; text that is not UTF-8 decoded as Windows-1252.

#include <optional>
#include <string>
#include <string_view>

#include "ostrel/model/result.hpp"

namespace ostrel_parser {

struct FileError {
    int os_error = 0;  // the system's error number, 0 when the refusal is ours
    std::string message;
};

// The bytes of a regular file, as many as it held when opened. Anything else (a directory, a
// FIFO, a device, a socket) is refused without being read, so that nothing waits for a writer
// or reads without end. The path is a file-system name (bytes), NUL-free.
ostrel_model::Result<std::string, FileError> read_regular_file(const std::string& path);

// What binary content was found ("a PDF document", "UTF-16 text", ...), or absent for text.
std::optional<std::string> binary_content(std::string_view bytes);

// The text as UTF-8: valid UTF-8 stays as it is; every byte that does not belong to a valid
// UTF-8 sequence is read as Windows-1252 (its five unassigned bytes as Latin-1), as exporters
// write Latin-1 and Windows-1252 text into STEP strings.
std::string utf8_or_windows_1252(std::string bytes);

}  // namespace ostrel_parser
