// Writing the image as a raw .ROM file or as Intel HEX records.
#include <cstdio>

#include "plovan_host.h"
#include "rom_converter.h"

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// ':', count, address, type, 16 data bytes and checksum, then CR LF.
constexpr int record_size = 1 + 2 * (4 + 16 + 1) + 2;
constexpr char end_record[] = ":00000001FF\r\n";

char *put_hex2(char *out, unsigned byte) {
    out[0] = hex_digits[(byte >> 4) & 15];
    out[1] = hex_digits[byte & 15];
    return out + 2;
}

// Stores a byte that the record's checksum covers.
char *put_byte(char *out, unsigned byte, unsigned &sum) {
    sum += byte;
    return put_hex2(out, byte);
}

// What open_output() gives when `name` leads to the executable itself,
// through a symbolic or a hard link.
constexpr int output_is_input = -3;

// Opens `name` for writing and empties it only once it holds the file
// alone, so that the file left is one run's whole image. Gives what
// open_locked_output() gives, output_is_input with the file untouched, or
// -1 when the file cannot be emptied.
int open_output(const char *name, const RomImage &image) {
    int fd = open_locked_output(name);
    if (fd < 0) return fd;
    if (same_file(identify_file(fd), image.source)) {
        close(fd);
        return output_is_input;
    }
    if (!empty_output(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int write_rom_binary(const RomImage &image, const char *rom_name) {
    int fd = open_output(rom_name, image);
    if (fd == output_held) fail_run("Cannot open binary output file: another program holds it\n");
    if (fd == output_is_input) fail_run("Cannot open binary output file: it is the input file\n");
    if (fd < 0) fail_run("Cannot open binary output file\n");
    if (write(fd, image.data, image.length) != ssize_t(image.length))
        fail_run("Error writing binary output file\n");
    return close(fd) == 0 ? 0 : 255;
}

// The stream is binary so that each line ends in exactly CR LF. A write that
// fails on the way leaves the stream's error flag set, which the close
// turns into status 255 like a failure of the close itself. The last text
// is flushed before the close, since not every C runtime's close reports a
// failure of its own flush.
int write_rom_hex(const RomImage &image, const char *hex_name) {
    int fd = open_output(hex_name, image);
    if (fd == output_held) fail_run("Cannot open hex output file: another program holds it\n");
    if (fd == output_is_input) fail_run("Cannot open hex output file: it is the input file\n");
    std::FILE *out = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (out == nullptr) fail_run("Cannot open hex output file\n");
    char record[record_size];
    for (unsigned offset = 0; offset < image.length; offset += 16) {
        unsigned sum = 0;
        char *p = record;
        *p++ = ':';
        p = put_byte(p, 16, sum);
        p = put_byte(p, offset >> 8, sum);
        p = put_byte(p, offset & 0xff, sum);
        p = put_byte(p, 0, sum);
        for (unsigned i = 0; i < 16; ++i) p = put_byte(p, image.data[offset + i], sum);
        p = put_hex2(p, (0x100 - (sum & 0xff)) & 0xff);
        p[0] = '\r';
        p[1] = '\n';
        std::fwrite(record, 1, sizeof record, out);
    }
    std::fwrite(end_record, 1, sizeof end_record - 1, out);
    bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
    if (std::fclose(out) != 0) failed = true;
    return failed ? 255 : 0;
}
