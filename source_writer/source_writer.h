// vespin-source's records and steps: the image and what the user says of
// it, the map of what is code, and the source text.
#ifndef VESPIN_SOURCE_WRITER_H
#define VESPIN_SOURCE_WRITER_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "listing.h"

// The largest image: the 8051's 64 KiB of program memory.
constexpr std::size_t largest_image = 0x10000;

// What is said of an image over that size, as the one culprit of a run.
inline std::string too_large(const std::string &name) {
    return name + " holds more than 65,536 bytes, the 8051's program memory";
}

// The warning on standard error for a 65,536-byte image.
constexpr char last_byte_warning[] =
    "vespin-source: warning: the byte at FFFF is written as a comment, since as31 cannot place a byte there\n";

// Data bytes are written as a string where at least this many characters
// from 20h to 7Eh stand in a row.
constexpr std::size_t shortest_string = 8;
constexpr bool string_character(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// A name given to an address, and where it was given.
struct GivenName {
    std::string name;
    int line;  // of the control file; 0 for none
};

// Everything the command line and the control file say.
struct SourceRequest {
    std::string image_name;  // as given
    std::vector<std::uint8_t> image;
    bool vectors = true;
    std::vector<std::uint32_t> entries;              // --entry and control entries
    std::map<std::uint32_t, GivenName> entry_names;  // entry ADDR NAME
    std::map<std::uint32_t, GivenName> labels;       // label ADDR NAME
    std::map<std::uint32_t, std::vector<std::string>> comments;
    std::map<std::uint32_t, std::uint32_t> word_tables;  // start and entry count
};

// Ends the run: "vespin-source: " and `message` on standard error, nothing
// on standard output.
[[noreturn]] void fail(int status, const std::string &message);

// Reads the arguments, the image and the control file; fails with status
// 2 for a fault of the command line, 1 for a fault of a file or a value.
SourceRequest read_request(int argc, char **argv);

// A name that the user may give: a valid as31 symbol that as31 does not
// reserve and that no generated name could be but `address`'s own; else
// why not.
std::string name_fault(const std::string &name, std::uint32_t address);

// `text` in lower case, as as31 compares names.
std::string folded(const std::string &text);

// The vector's name at `address`, or "" when no vector starts there.
const char *vector_name(std::uint32_t address);

// The vector addresses, in order.
extern const std::uint32_t vector_addresses[7];

// The instruction at `address` of `image`, its bytes past the image's end
// taken as 00h, as the decoder takes a byte that an instruction lacks.
inline DecodedInstruction decode_in_image(const std::vector<std::uint8_t> &image, std::uint32_t address) {
    const auto byte = [&](std::uint32_t at) { return at < image.size() ? image[at] : std::uint8_t(0); };
    return decode_instruction(std::uint16_t(address), byte(address), byte(address + 1), byte(address + 2));
}

// What each byte of the image is: the start of an instruction that the
// code rule reaches, or data.
struct CodeMap {
    std::vector<std::uint8_t> instruction_start;  // 1 or 0
    std::vector<std::uint8_t> in_word_table;
};

// Follows the code rule from the request's starting points.
CodeMap trace_code(const SourceRequest &request);

// The source text on its way to standard output, handed over in large
// blocks; a failed write ends the run with status 1.
class SourceOutput {
public:
    SourceOutput &operator+=(char c) {
        if (used_ == sizeof block_) flush();
        block_[used_++] = c;
        return *this;
    }
    template <std::size_t N>
    SourceOutput &operator+=(const char (&text)[N]) {
        return append(text, N - 1);
    }
    SourceOutput &operator+=(const std::string &text) { return append(text.data(), text.size()); }
    SourceOutput &append(const char *text, std::size_t length) {
        if (used_ + length > sizeof block_) return append_long(text, length);
        std::memcpy(block_ + used_, text, length);
        used_ += length;
        return *this;
    }
    SourceOutput &append_text(const char *text) { return append(text, std::strlen(text)); }
    // Writes out what is held and closes standard output.
    void finish();

private:
    SourceOutput &append_long(const char *text, std::size_t length);
    void flush();
    char block_[1 << 16];
    std::size_t used_ = 0;
};

// Writes the source of the image; true when the byte at FFFF was left out.
bool write_source(const SourceRequest &request, const CodeMap &code, SourceOutput &out);

#endif
