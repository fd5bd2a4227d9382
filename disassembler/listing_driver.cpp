// The listing run: arguments, banner, and one line per instruction.
#include <sys/stat.h>

#include <cstring>

#include "listing.h"

#ifndef VESPIN_VERSION
#define VESPIN_VERSION "0"
#endif

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

constexpr char usage_text[] = "Usage: VESPIN filename\r\n";
constexpr char banner_text[] =
    "VESPIN -\t8051 (MCS-51) disassembler, version " VESPIN_VERSION "\r\n"
    "\tLists a raw program memory image from address 0000\r\n"
    "\tOne line per instruction: address, bytes, characters, text\r\n";

// Listing text is gathered here and written to standard output in large
// blocks; a line is formatted in place at the end of what is gathered.
struct ListingOutput {
    char block[1 << 16];
    std::size_t used;
};
ListingOutput output;

char input_buffer[1 << 16];

void flush_output() {
    std::fwrite(output.block, 1, output.used, stdout);
    output.used = 0;
}

void write_text(const char *text, std::size_t length) {
    if (output.used + length > sizeof output.block) flush_output();
    if (length > sizeof output.block) {
        std::fwrite(text, 1, length, stdout);
        return;
    }
    std::memcpy(output.block + output.used, text, length);
    output.used += length;
}

void write_text(const char *text) { write_text(text, std::strlen(text)); }

char character_form(int byte) {
    return byte >= 0x20 && byte <= 0x7e ? char(byte) : ' ';
}

char *put_hex2(char *out, unsigned value) {
    out[0] = hex_digits[(value >> 4) & 15];
    out[1] = hex_digits[value & 15];
    return out + 2;
}

// Opens the image for binary reading; a directory counts as a name that
// cannot be opened, since listing it would show an empty image.
std::FILE *open_image(const char *name) {
    std::FILE *file = std::fopen(name, "rb");
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, input_buffer, _IOFBF, sizeof input_buffer);
    return file;
}

int finish(int status) {
    flush_output();
    std::fflush(stdout);
    return status;
}

}  // namespace

// A read that meets the end of the file inside an instruction stores EOF's
// low eight bits, FFh, and the counter still moves on by the full length.
char *emit_code_columns(ListingCursor &cursor, int byte_count, char *out) {
    cursor.address_counter = std::uint16_t(cursor.address_counter + byte_count);
    *out++ = ' ';
    out = put_hex2(out, unsigned(cursor.opcode));
    cursor.char_column[0] = character_form(cursor.opcode);

    cursor.second_byte = ' ';
    cursor.third_byte = ' ';
    cursor.char_column[1] = ' ';
    cursor.char_column[2] = ' ';
    if (byte_count >= 2) {
        cursor.second_byte = std::uint8_t(getc_unlocked(cursor.input_stream));
        cursor.char_column[1] = character_form(cursor.second_byte);
        out = put_hex2(out, cursor.second_byte);
    } else {
        *out++ = ' ';
        *out++ = ' ';
    }
    if (byte_count == 3) {
        cursor.third_byte = std::uint8_t(getc_unlocked(cursor.input_stream));
        cursor.char_column[2] = character_form(cursor.third_byte);
        out = put_hex2(out, cursor.third_byte);
    } else {
        *out++ = ' ';
        *out++ = ' ';
    }

    *out++ = ' ';
    *out++ = cursor.char_column[0];
    *out++ = cursor.char_column[1];
    *out++ = cursor.char_column[2];
    std::memcpy(out, "       ", 7);
    return out + 7;
}

char *list_instruction(ListingCursor &cursor, char *out) {
    out = put_hex2(out, cursor.address_counter >> 8);
    out = put_hex2(out, cursor.address_counter & 0xff);
    *out++ = ' ';
    const OpcodeEntry &entry = lookup_opcode(std::uint8_t(cursor.opcode));
    out = emit_code_columns(cursor, entry.byte_count, out);
    return render_mnemonic(entry, cursor, out);
}

int run_listing(int argc, char **argv) {
    if (argc < 2) {
        write_text(usage_text);
        return finish(0);
    }
    const char *name = argv[1];
    write_text(banner_text);
    write_text("Input file: ");
    write_text(name);
    write_text("\r\n\n");

    ListingCursor cursor{};
    cursor.input_stream = open_image(name);
    if (cursor.input_stream == nullptr) {
        write_text("Unable to open ");
        write_text(name);
        write_text("\n");
        return finish(0);
    }

    // A failed read gives EOF as the end of the file does: the listing ends.
    while ((cursor.opcode = getc_unlocked(cursor.input_stream)) != EOF) {
        if (sizeof output.block - output.used < max_line_length) flush_output();
        char *line = output.block + output.used;
        output.used += std::size_t(list_instruction(cursor, line) - line);
    }
    std::fclose(cursor.input_stream);
    return finish(0);
}
