// The converter run: arguments, file names, the input and the size.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plovan_host.h"
#include "rom_converter.h"

namespace {

constexpr char usage_text[] =
    "PLOVAN filename romsize [/c /k /h /s /a /t]\n"
    "    Do not put an extension on filename, assumes .exe\n"
    "    Romsize is in kilobytes: eg. 8, 12.5, 16, etc\n"
    "    /c puts checksum in end of rom image\n"
    "    /h makes .hex instead of .rom file\n"
    "    /s puts rom size / 512 in 3rd byte of image\n"
    "    /a make image same size as input file (ignore romsize)\n"
    "    /t trim rom image to last 99h, 0aah sequence in file\n";

// "/K" is listed in the usage text but sets nothing: it is skipped like any
// other argument that is not in this table.
struct SwitchEntry {
    const char *text;
    bool ConvertOptions::*flag;
};
constexpr SwitchEntry switch_table[] = {
    {"/C", &ConvertOptions::add_checksum}, {"/H", &ConvertOptions::hex_output},
    {"/S", &ConvertOptions::add_size_byte}, {"/A", &ConvertOptions::auto_size},
    {"/T", &ConvertOptions::trim_at_marker},
};

ConvertOptions options;
RomImage image;

void upper_case(char *text) {
    for (; *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

// The last component of a path: what follows its last folder separator.
char *last_component(char *path) {
    char *last = path;
    for (char *p = path; *p != '\0'; ++p)
        if (std::strchr(folder_separators, *p) != nullptr) last = p + 1;
    return last;
}

void build_name(char *field, const char *base, std::size_t base_length, const char *extension) {
    std::memcpy(field, base, base_length);
    std::memcpy(field + base_length, extension, extension_length + 1);
}

// A directory may open for reading, but it holds no executable.
int open_input(const char *name) {
    int fd = open_file(name, O_RDONLY | binary_mode);
    if (fd < 0 || !names_a_file(fd)) fail_run("Cannot open input\n");
    return fd;
}

}  // namespace

void fail_run(const char *message) {
    std::fputs(message, stdout);
    std::exit(1);
}

// Only spaces and tabs are skipped, and the range test sees the whole
// number: the count stops growing once it is past every accepted value.
bool parse_rom_size(const char *text, std::uint16_t &rom_size) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int kilobytes = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (kilobytes <= 32) kilobytes = kilobytes * 10 + (*p - '0');
    if (negative) kilobytes = -kilobytes;

    // A point anywhere but in the first position adds one half, whatever
    // follows it: "12.0" and "12.9" both mean 12.5.
    int half_kilobytes = 2 * kilobytes;
    if (text[0] != '\0' && std::strchr(text + 1, '.') != nullptr) ++half_kilobytes;
    if (half_kilobytes < 1 || half_kilobytes > 64) return false;
    rom_size = std::uint16_t(half_kilobytes * 512);
    return true;
}

int run_converter(int argc, char **argv) {
    if (argc < 3) fail_run(usage_text);
    // The folder part is the user's path, which the tool does not own: it
    // is used as typed. Only the name that the tool makes its file names
    // from, the last component, is upper-cased, as are the size and the
    // switches.
    upper_case(last_component(argv[1]));
    for (int i = 2; i < argc; ++i) upper_case(argv[i]);
    for (int i = 3; i < argc; ++i)
        for (const SwitchEntry &entry : switch_table)
            if (std::strcmp(argv[i], entry.text) == 0) {
                options.*entry.flag = true;
                break;
            }

    options.base_name = argv[1];
    std::size_t base_length = std::strlen(options.base_name);
    if (base_length > std::size_t(max_base_name_length)) {
        char message[64];
        std::snprintf(message, sizeof message, "Base name is longer than %d bytes\n",
                      max_base_name_length);
        fail_run(message);
    }
    build_name(options.input_name, options.base_name, base_length, ".EXE");
    build_name(options.rom_name, options.base_name, base_length, ".ROM");
    build_name(options.hex_name, options.base_name, base_length, ".HEX");

    int input_fd = open_input(options.input_name);
    if (!parse_rom_size(argv[2], options.rom_size))
        fail_run("ROM size must be between .5K and 32K\n");

    load_exe_image(input_fd, image);
    shape_rom_image(options.rom_size, options.auto_size, options.trim_at_marker,
                    options.add_size_byte, options.add_checksum, image);
    if (options.hex_output) return write_rom_hex(image, options.hex_name);
    return write_rom_binary(image, options.rom_name);
}
