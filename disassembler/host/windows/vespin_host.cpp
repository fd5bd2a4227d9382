// vespin's start on Windows: binary standard output, and the arguments taken
// from the raw command line, where the quotes that keep a pattern from being
// expanded can still be seen; the image opened by its UTF-16 name; text for
// a console written as UTF-16.
#include "vespin_host.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

// The C runtime's own expansion is off: it would sort in the order the
// file system hands the names over and could not tell "*.bin" from *.bin.
extern "C" {
int _dowildcard = 0;
}

namespace {

// A command line holds at most 32,767 UTF-16 units, and a UTF-16 unit takes
// at most 3 bytes of UTF-8; a matching name adds at most MAX_PATH units.
constexpr int command_line_capacity = 32768;
constexpr int name_capacity = 3 * (command_line_capacity + MAX_PATH) + 1;

struct ArgumentState {
    wchar_t typed[command_line_capacity];  // the first argument, quotes removed
    wchar_t folder[command_line_capacity];  // a pattern's folder or drive part
    char first_match[3 * MAX_PATH + 1];     // UTF-8, the least match so far
    char candidate[3 * MAX_PATH + 1];
    char first_argument[name_capacity];     // what the listing gets, UTF-8
    char *arguments[3];
};
ArgumentState state;

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Skips the program name as the C runtime reads it: up to the first blank
// outside double quotes, each of which opens or closes a quoted part, in
// any place ("C:\my dir\vespin".exe); backslashes are plain characters
// there.
const wchar_t *after_program_name(const wchar_t *p) {
    bool in_quotes = false;
    for (; *p != L'\0' && (in_quotes || !is_blank(*p)); ++p)
        if (*p == L'"') in_quotes = !in_quotes;
    return p;
}

// Reads the argument that starts at `p` into `out` by the C runtime's
// rules: blanks end it outside double quotes; 2n backslashes and a double
// quote give n backslashes and open or close a quoted part, 2n+1 give n and
// a double quote; within a quoted part "" gives a double quote; other
// backslashes are plain. `quoted` tells whether any part was in quotes.
const wchar_t *read_argument(const wchar_t *p, wchar_t *out, bool &quoted) {
    bool in_quotes = false;
    quoted = false;
    while (*p != L'\0' && (in_quotes || !is_blank(*p))) {
        if (*p == L'\\') {
            int count = 0;
            while (*p == L'\\') ++count, ++p;
            if (*p != L'"') {
                while (count-- > 0) *out++ = L'\\';
                continue;
            }
            for (int i = 0; i < count / 2; ++i) *out++ = L'\\';
            if (count % 2 == 1) {
                *out++ = L'"';
                ++p;
            }
            continue;
        }
        if (*p == L'"') {
            if (in_quotes && p[1] == L'"') {
                *out++ = L'"';
                p += 2;
                continue;
            }
            in_quotes = !in_quotes;
            quoted = true;
            ++p;
            continue;
        }
        *out++ = *p++;
    }
    *out = L'\0';
    return p;
}

bool to_utf8(const wchar_t *text, char *out, int capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr) > 0;
}

// The image's name in UTF-16, for the wide open that takes any name
// whatever the process code page is.
wchar_t wide_name[command_line_capacity + MAX_PATH];

// Replaces a pattern by its first match in ascending order of the UTF-8
// bytes, after the pattern's folder or drive part as typed; the file
// system decides which names match. "." and ".." are never matches.
// Gives false when nothing matches.
bool first_match_of(const wchar_t *pattern, char *out, int capacity) {
    std::size_t folder_length = 0;
    for (std::size_t i = 0; pattern[i] != L'\0'; ++i)
        if (pattern[i] == L'\\' || pattern[i] == L'/' || pattern[i] == L':') folder_length = i + 1;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    state.first_match[0] = '\0';
    do {
        const wchar_t *name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
        if (!to_utf8(name, state.candidate, sizeof state.candidate)) continue;
        if (state.first_match[0] == '\0' || std::strcmp(state.candidate, state.first_match) < 0)
            std::strcpy(state.first_match, state.candidate);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (state.first_match[0] == '\0') return false;
    std::memcpy(state.folder, pattern, folder_length * sizeof(wchar_t));
    state.folder[folder_length] = L'\0';
    if (!to_utf8(state.folder, out, capacity)) return false;
    const std::size_t folder_bytes = std::strlen(out);
    std::memcpy(out + folder_bytes, state.first_match, std::strlen(state.first_match) + 1);
    return true;
}

bool write_all(const char *text, std::size_t length) {
    while (length > 0) {
        const int written = _write(1, text, unsigned(length));
        if (written <= 0) return false;
        text += written;
        length -= std::size_t(written);
    }
    return true;
}

// The bytes after the last whole page handed to standard output.
struct PageCarry {
    char bytes[4096];
    std::size_t used;
};
PageCarry carry;

// A console shows the bytes written to it in its own output code page, so
// there the UTF-8 text goes out as UTF-16 through the console's wide call.
// A character whose bytes a block cuts waits for the next block.
struct ConsoleOutput {
    HANDLE handle;
    bool active;
    char bytes[4096 + 3];  // a cut character's first bytes, then the block's
    std::size_t held;
    wchar_t wide[4096 + 3];
};
ConsoleOutput console;

// How many of the `length` bytes at `text` are whole UTF-8 characters.
std::size_t whole_characters(const char *text, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && length - start < 3 && (text[start - 1] & 0xc0) == 0x80) --start;
    if (start == 0) return length;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t size = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    return length - (start - 1) < size ? start - 1 : length;
}

bool write_console(const char *text, std::size_t length, bool last) {
    while (length > 0 || (last && console.held > 0)) {
        const std::size_t n = std::min(sizeof console.bytes - console.held, length);
        std::memcpy(console.bytes + console.held, text, n);
        text += n;
        length -= n;
        const std::size_t filled = console.held + n;
        const std::size_t whole = last && length == 0 ? filled : whole_characters(console.bytes, filled);
        const int units = whole == 0 ? 0
                                     : MultiByteToWideChar(CP_UTF8, 0, console.bytes, int(whole), console.wide,
                                                           int(sizeof console.wide / sizeof console.wide[0]));
        for (int done = 0; done < units;) {
            DWORD written = 0;
            if (!WriteConsoleW(console.handle, console.wide + done, DWORD(units - done), &written, nullptr) ||
                written == 0)
                return false;
            done += int(written);
        }
        console.held = filled - whole;
        std::memmove(console.bytes, console.bytes + whole, console.held);
    }
    return true;
}

}  // namespace

// Through the UTF-16 name, so that any name opens whatever the process code
// page is.
std::FILE *open_for_reading(const char *name) {
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, sizeof wide_name / sizeof wide_name[0]) == 0)
        return nullptr;
    return _wfopen(wide_name, L"rb");
}

// Past the C runtime's buffer, whose small blocks cost more than the
// listing's own. A console gets the text as UTF-16, which it shows as typed
// whatever its code page. A file or a pipe gets the UTF-8 bytes in whole
// pages of 4 KiB, the rest waiting for the next block, so that a file gets
// only writes that fill its pages.
bool write_standard_output(const char *text, std::size_t length) {
    if (console.active) return write_console(text, length, false);
    if (carry.used > 0) {
        const std::size_t n = std::min(sizeof carry.bytes - carry.used, length);
        std::memcpy(carry.bytes + carry.used, text, n);
        carry.used += n;
        text += n;
        length -= n;
        if (carry.used < sizeof carry.bytes) return true;
        if (!write_all(carry.bytes, carry.used)) return false;
        carry.used = 0;
    }
    const std::size_t whole = length - length % sizeof carry.bytes;
    if (!write_all(text, whole)) return false;
    std::memcpy(carry.bytes, text + whole, length - whole);
    carry.used = length - whole;
    return true;
}

bool finish_standard_output() {
    if (console.active) return write_console(nullptr, 0, true);
    const bool written = write_all(carry.bytes, carry.used);
    carry.used = 0;
    return written;
}

bool close_standard_output() { return std::fclose(stdout) == 0; }

// Windows names a pipe whose reader has gone in three ways (wine gives the
// last), all of which the C runtime leaves as EINVAL.
const char *write_failure_cause() {
    const DWORD error = GetLastError();
    const bool broken_pipe =
        error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
    return std::strerror(broken_pipe ? EPIPE : errno);
}

// The errors of a medium that fails, where other hosts give EIO; wine turns
// an EIO beneath it into ERROR_NOT_READY.
int read_failure_error() {
    switch (GetLastError()) {
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
        return EIO;
    default:
        return errno != 0 ? errno : EIO;
    }
}

// The C runtime keeps descriptors 0 to 2 for the standard handles even when
// the process was started without them, so the image never opens on one.
// Sets standard output to binary and replaces the arguments by those of the
// raw command line, split by the C runtime's rules and kept as UTF-8. Only
// the first argument is listed, so only it is produced: a pattern there
// stands for its first match, and the names after it could only be ignored.
void start_host(int &argc, char **&argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    DWORD mode = 0;
    console.handle = GetStdHandle(STD_OUTPUT_HANDLE);
    console.active = GetConsoleMode(console.handle, &mode) != 0;
    const wchar_t *p = after_program_name(GetCommandLineW());
    while (is_blank(*p)) ++p;
    state.arguments[0] = argv[0];
    argc = 1;
    if (*p != L'\0') {
        bool quoted = false;
        read_argument(p, state.typed, quoted);
        const bool pattern = !quoted && std::wcspbrk(state.typed, L"*?") != nullptr;
        if (!pattern || !first_match_of(state.typed, state.first_argument, sizeof state.first_argument))
            to_utf8(state.typed, state.first_argument, sizeof state.first_argument);
        state.arguments[argc++] = state.first_argument;
    }
    state.arguments[argc] = nullptr;
    argv = state.arguments;
}
