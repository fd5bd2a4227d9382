// Loading the executable's load image and shaping the ROM image.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plovan_host.h"
#include "rom_converter.h"

namespace {

// Reads until `count` bytes have come or the input ends, since a pipe or a
// device may hand over a block in parts. Gives the bytes read, or -1.
long read_block(int fd, std::uint8_t *buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = read(fd, buffer + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        total += std::size_t(n);
    }
    return long(total);
}

unsigned round_up_to_block(unsigned length) { return (length + 511) & ~511u; }

bool is_filler(std::uint8_t byte) { return byte == 0x00 || byte == 0xff || byte == 0x90; }

}  // namespace

// The header is taken as 512 bytes whatever it declares; only its
// relocation count is looked at, not even the MZ signature.
void load_exe_image(int input_fd, RomImage &image) {
    if (read_block(input_fd, image.data, exe_header_size) != exe_header_size)
        fail_run("Cannot read exe header of input file\n");
    if (image.data[6] != 0 || image.data[7] != 0)
        fail_run("Exe header indicates relocatable items in file\n");
    std::memset(image.data, 0xff, sizeof image.data);
    long loaded = read_block(input_fd, image.data, sizeof image.data);
    if (loaded <= 0) fail_run("Error reading input\n");
    image.loaded = std::uint16_t(loaded);
    image.source = identify_file(input_fd);
    close(input_fd);
}

void shape_rom_image(std::uint16_t rom_size, bool auto_size, bool trim_at_marker,
                     bool add_size_byte, bool add_checksum, RomImage &image) {
    unsigned length = rom_size;
    if (auto_size) length = round_up_to_block(image.loaded);

    // The scan stops above byte 2, so a marker at offset 2 or 3 leaves too
    // little to keep. Rounding up brings back the bytes from the marker to
    // the next boundary unchanged.
    if (trim_at_marker) {
        bool warned = false;
        while (length > 3) {
            if (image.data[length - 1] == 0xaa && image.data[length - 2] == 0x99) {
                length -= 2;
                break;
            }
            if (!warned && !is_filler(image.data[length - 1])) {
                std::fputs("Warning: PLOVAN is trimming data that is not 00, FF, or 90 hex\n", stdout);
                warned = true;
            }
            --length;
        }
        if (length <= 3) fail_run("Signature not found in PLOVAN trim\n");
        length = round_up_to_block(length);
    }

    if (add_size_byte) image.data[2] = std::uint8_t(length >> 9);
    if (add_checksum) {
        unsigned sum = 0;
        for (unsigned i = 0; i + 1 < length; ++i) sum += image.data[i];
        image.data[length - 1] = std::uint8_t(0x100 - (sum & 0xff));
    }
    image.length = std::uint16_t(length);
}
