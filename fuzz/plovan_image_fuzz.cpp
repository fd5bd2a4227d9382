// Builds and writes a ROM image as plovan does, from an arbitrary input
// file, size text and switch set, and checks the image and the file.
//
// Input: one byte of switches (bit 0 "/C", 1 "/H", 2 "/S", 3 "/A", 4 "/T"),
// the size text, a zero byte, then the bytes of the input executable.
//
// The converter's functions end the process on a failure. The target checks
// those conditions first and stops before a call that would fail.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rom_converter.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "image check failed: %s\n", what);
    std::abort();
}

std::string work_dir;
RomImage image;
std::uint8_t expected[image_capacity];

bool read_whole_file(const std::string &path, std::string &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are wrong here too
}

int hex_byte(const std::string &text, std::size_t at) {
    int high = hex_value(text[at]), low = hex_value(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Reads the Intel HEX text back, record by record, into `out`; gives the
// number of bytes it held, or -1 when the text is not what the writer makes.
long read_intel_hex(const std::string &text, std::uint8_t *out) {
    std::size_t at = 0;
    long next = 0;
    while (at + 13 <= text.size() && text.compare(at, 13, ":00000001FF\r\n") != 0) {
        if (at + 45 > text.size() || text[at] != ':' || text.compare(at + 43, 2, "\r\n") != 0) return -1;
        unsigned sum = 0;
        for (std::size_t i = 1; i < 43; i += 2) {
            int byte = hex_byte(text, at + i);
            if (byte < 0) return -1;
            sum += unsigned(byte);
        }
        if (sum % 256 != 0 || hex_byte(text, at + 1) != 16 || hex_byte(text, at + 7) != 0) return -1;
        long address = hex_byte(text, at + 3) * 256 + hex_byte(text, at + 5);
        if (address != next || next + 16 > image_capacity) return -1;
        for (int i = 0; i < 16; ++i) out[next + i] = std::uint8_t(hex_byte(text, at + 9 + 2 * std::size_t(i)));
        next += 16;
        at += 45;
    }
    return at + 13 == text.size() ? next : -1;
}

// Where the "/T" scan down from `length` stops: at the last 99h AAh whose
// AAh lies at offset 3 or above. Gives the offset of its 99h, or 0 when
// there is none.
unsigned trim_marker(const std::uint8_t *data, unsigned length) {
    for (unsigned aa = length - 1; aa >= 3; --aa)
        if (data[aa] == 0xaa && data[aa - 1] == 0x99) return aa - 1;
    return 0;
}

unsigned round_up_to_block(unsigned length) { return (length + 511) / 512 * 512; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The trim warning goes to standard output; the fuzzer reports on stderr.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output to /dev/null");
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : P_tmpdir) + "/plovan_fuzz.XXXXXX";
    require(mkdtemp(&pattern[0]) != nullptr, "a work folder");
    work_dir = pattern;
    std::atexit([] {
        unlink((work_dir + "/FUZZ.ROM").c_str());
        unlink((work_dir + "/FUZZ.HEX").c_str());
        rmdir(work_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t *text_end = static_cast<const std::uint8_t *>(std::memchr(data + 1, 0, size - 1));
    if (text_end == nullptr) return 0;
    unsigned switches = data[0];
    bool add_checksum = switches & 1, hex_output = switches & 2, add_size_byte = switches & 4,
         auto_size = switches & 8, trim_at_marker = switches & 16;
    std::string size_text(reinterpret_cast<const char *>(data + 1), std::size_t(text_end - data - 1));
    const std::uint8_t *exe = text_end + 1;
    std::size_t exe_size = size - std::size_t(exe - data);

    std::uint16_t rom_size = 0;
    if (!parse_rom_size(size_text.c_str(), rom_size)) return 0;
    require(rom_size % 512 == 0 && rom_size >= 512 && rom_size <= 32768, "size in range");
    // The header must be whole, without relocations, and be followed by a
    // load image.
    if (exe_size <= std::size_t(exe_header_size) || exe[6] != 0 || exe[7] != 0) return 0;

    int input_fd = memfd_create("input", 0);
    require(input_fd >= 0, "memfd_create");
    require(write(input_fd, exe, exe_size) == ssize_t(exe_size) && lseek(input_fd, 0, SEEK_SET) == 0,
            "input file written");
    load_exe_image(input_fd, image);
    std::size_t loaded = std::min(exe_size - exe_header_size, std::size_t(image_capacity));
    require(image.loaded == loaded, "bytes loaded");
    std::memset(expected, 0xff, sizeof expected);
    std::memcpy(expected, exe + exe_header_size, loaded);
    require(std::memcmp(image.data, expected, sizeof expected) == 0, "load image with FFh after it");

    unsigned length = auto_size ? round_up_to_block(unsigned(loaded)) : rom_size;
    if (trim_at_marker) {
        // A marker at offset 3 or below leaves too little: the run fails.
        unsigned marker = trim_marker(image.data, length);
        if (marker <= 3) return 0;
        length = round_up_to_block(marker);
    }
    shape_rom_image(rom_size, auto_size, trim_at_marker, add_size_byte, add_checksum, image);
    require(image.length % 512 == 0 && image.length >= 512 && image.length <= 32768, "shaped length");
    require(image.length == length, "length from the size and the switches");
    if (add_size_byte) require(image.data[2] == length / 512, "size byte");
    if (add_checksum) {
        unsigned sum = 0;
        for (unsigned i = 0; i < length; ++i) sum += image.data[i];
        require(sum % 256 == 0, "bytes add up to zero");
    }
    for (unsigned i = 0; i < length; ++i)
        if (!(add_size_byte && i == 2) && !(add_checksum && i == length - 1))
            require(image.data[i] == expected[i], "only the size and checksum bytes changed");

    std::string written;
    if (hex_output) {
        std::string name = work_dir + "/FUZZ.HEX";
        require(write_rom_hex(image, name.c_str()) == 0, "HEX written");
        require(read_whole_file(name, written), "HEX read back");
        require(written.size() == 45 * length / 16 + 13, "HEX file size");
        std::memset(expected, 0, sizeof expected);
        require(read_intel_hex(written, expected) == long(length), "HEX records");
        require(std::memcmp(expected, image.data, length) == 0, "HEX text gives the image");
    } else {
        std::string name = work_dir + "/FUZZ.ROM";
        require(write_rom_binary(image, name.c_str()) == 0, "ROM written");
        require(read_whole_file(name, written), "ROM read back");
        require(written.size() == length && std::memcmp(written.data(), image.data, length) == 0,
                "ROM file holds the image");
    }
    return 0;
}
