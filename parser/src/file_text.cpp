#include "ostrel/parser/file_text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ostrel/model/unicode.hpp"

namespace ostrel_parser {

namespace {

FileError os_error(int err) {
    return FileError{err, std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
}

// Closes the descriptor on every path out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

const char* kind_of_special_file(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Windows-1252 code points of the bytes 0x80 to 0x9F (the unassigned five map to themselves).
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

ostrel_model::Result<std::string, FileError> read_regular_file(const std::string& path) {
    // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused below.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return ostrel_model::make_err(os_error(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return ostrel_model::make_err(os_error(errno));
    if (S_ISDIR(st.st_mode)) return ostrel_model::make_err(os_error(EISDIR));
    if (!S_ISREG(st.st_mode))
        return ostrel_model::make_err(FileError{0, "cannot read '" + path + "': " + kind_of_special_file(st.st_mode) +
                                                       " is not a regular file"});
    // A file that grows while it is read is read up to the size it had when opened.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(file.fd, bytes.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ostrel_model::make_err(os_error(errno));
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> binary_content(std::string_view bytes) {
    if (starts_with(bytes, "%PDF")) return "a PDF document";
    if (starts_with(bytes, "PK\x03\x04") || starts_with(bytes, "PK\x05\x06")) return "a zip archive (unpack an .ifczip first)";
    if (starts_with(bytes, "\x1F\x8B")) return "gzip-compressed data";
    if (starts_with(bytes, "\x89PNG")) return "a PNG image";
    if (starts_with(bytes, "\xFF\xD8\xFF")) return "a JPEG image";
    if (starts_with(bytes, std::string_view("\xFF\xFE\x00\x00", 4)) || starts_with(bytes, std::string_view("\x00\x00\xFE\xFF", 4)))
        return "UTF-32 text";
    if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) return "UTF-16 text";
    // Text never holds NUL bytes; binary data (and UTF-16 without a byte order mark) does.
    std::string_view head = bytes.substr(0, 8192);
    if (head.find('\0') != std::string_view::npos) return "binary data (NUL bytes)";
    return std::nullopt;
}

std::string utf8_or_windows_1252(std::string bytes) {
    if (ostrel_model::unicode::is_valid_utf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (std::size_t len = utf8_sequence_length(p + i, n - i)) {
            out.append(bytes, i, len);
            i += len;
            continue;
        }
        unsigned char c = p[i++];
        ostrel_model::unicode::append_utf8(out, c >= 0x80 && c <= 0x9F ? kWindows1252High[c - 0x80] : char32_t(c));
    }
    return out;
}

}  // namespace ostrel_parser
