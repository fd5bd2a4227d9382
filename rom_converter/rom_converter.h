// The converter's records and the steps of one run.
#ifndef PLOVAN_ROM_CONVERTER_H
#define PLOVAN_ROM_CONVERTER_H

#include <cstdint>

// A name field holds a path of up to 4,095 bytes and its terminating zero,
// the longest that Linux accepts, on every host alike, so that the limit
// and its message do not depend on the host.
constexpr int name_field_size = 4096;
constexpr int extension_length = 4;  // ".EXE", ".ROM", ".HEX"
constexpr int max_base_name_length = name_field_size - extension_length - 1;

constexpr int image_capacity = 32768;
constexpr int exe_header_size = 512;

struct ConvertOptions {
    const char *base_name;  // the first argument, its last component upper-cased in place
    char input_name[name_field_size];
    char rom_name[name_field_size];
    char hex_name[name_field_size];
    std::uint16_t rom_size;  // bytes: a multiple of 512 from 512 to 32768
    bool add_checksum;       // "/C"
    bool hex_output;         // "/H"
    bool add_size_byte;      // "/S"
    bool auto_size;          // "/A"
    bool trim_at_marker;     // "/T"
};

// What tells one file from another, whatever name it is reached by: its
// volume and its number there (on POSIX hosts, device and inode).
struct FileIdentity {
    unsigned long long volume;
    unsigned long long file;
    bool known;  // false when the host could not tell
};

inline bool same_file(const FileIdentity &a, const FileIdentity &b) {
    return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

struct RomImage {
    std::uint8_t data[image_capacity];  // FFh wherever the load image ends
    std::uint16_t loaded;               // load-image bytes read: 1 to 32768
    std::uint16_t length;               // bytes written out
    FileIdentity source;                // the executable it was loaded from
};

// Writes `message` to standard output as given (it ends in its own line end)
// and ends the process with status 1. The only way a run fails.
[[noreturn]] void fail_run(const char *message);

// Gives the size text in bytes; false when the text is refused.
bool parse_rom_size(const char *text, std::uint16_t &rom_size);

// Reads the header and the load image from `input_fd`, which nothing has
// been read from yet, notes which file it is, and closes it.
void load_exe_image(int input_fd, RomImage &image);

// Sets the image length and applies "/A", "/T", "/S" and "/C" in that order.
void shape_rom_image(std::uint16_t rom_size, bool auto_size, bool trim_at_marker,
                     bool add_size_byte, bool add_checksum, RomImage &image);

// Each writes the first `length` bytes of the image and returns the run's
// exit status: 0, or 255 when the final close fails. Neither writes into
// the file that the image was loaded from, whatever link leads there.
int write_rom_binary(const RomImage &image, const char *rom_name);
int write_rom_hex(const RomImage &image, const char *hex_name);

// The whole run of the tool; returns its exit status.
int run_converter(int argc, char **argv);

#endif
