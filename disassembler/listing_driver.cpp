// The listing run: arguments, banner, and one line per instruction.
#include <cstdlib>
#include <cstring>

#include "listing.h"

// The build takes both from the project: its version and LICENSE's
// copyright line.
#if !defined(VESPIN_VERSION) || !defined(VESPIN_COPYRIGHT)
#error "build with VESPIN_VERSION and VESPIN_COPYRIGHT defined"
#endif

namespace {

// A console text as standard output stores it, worked out when the tool is
// built: each "\n" as the host's line end.
template <std::size_t N>
struct ConsoleText {
    char text[N * (sizeof host_line_end - 1)];
    std::size_t length;
};
template <std::size_t N>
constexpr ConsoleText<N> console_text(const char (&text)[N]) {
    ConsoleText<N> stored{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (text[i] != '\n') {
            stored.text[stored.length++] = text[i];
            continue;
        }
        for (std::size_t k = 0; k + 1 < sizeof host_line_end; ++k)
            stored.text[stored.length++] = host_line_end[k];
    }
    return stored;
}

constexpr auto usage_text = console_text("Usage: VESPIN filename\r\n");
constexpr auto banner_text = console_text(
    "VESPIN -\tvespin-plovan project, version " VESPIN_VERSION "\r\n"
    "\t" VESPIN_COPYRIGHT "\r\n"
    "\tMade by the vespin-plovan project, MIT License\r\n");
constexpr auto input_line_start = console_text("Input file: ");
constexpr auto input_line_end = console_text("\r\n\n");
constexpr auto open_failure_start = console_text("Unable to open ");
constexpr auto open_failure_end = console_text("\n");

// Listing text is gathered here and written to standard output in large
// blocks; a line is formatted in place at the end of what is gathered.
struct ListingOutput {
    char block[output_block_size];
    std::size_t used;
};
ListingOutput output;

// The room that a line is formatted in at the end of the block.
constexpr std::size_t flush_margin = line_store_size;
static_assert(flush_margin >= code_columns + mnemonic_store_size && flush_margin < output_block_size,
              "the flush margin holds a line's stores");

char input_buffer[1 << 16];

// Standard output is the stream that failed, so the cause goes to standard
// error, and the run ends before it reads any more of the input.
[[noreturn]] void fail_output() {
    std::fprintf(stderr, "vespin: cannot write the listing: %s\n", write_failure_cause());
    std::_Exit(1);
}

void put_out(const char *text, std::size_t length) {
    if (!write_standard_output(text, length)) fail_output();
}

void flush_output() {
    put_out(output.block, output.used);
    output.used = 0;
}

void write_text(const char *text, std::size_t length) {
    if (output.used + length > sizeof output.block) flush_output();
    if (length > sizeof output.block) {
        put_out(text, length);
        return;
    }
    std::memcpy(output.block + output.used, text, length);
    output.used += length;
}

template <std::size_t N>
void write_text(const ConsoleText<N> &text) { write_text(text.text, text.length); }

// A name as typed, which may hold a "\n" of its own.
void write_name(const char *name) {
    for (const char *end; (end = std::strchr(name, '\n')) != nullptr; name = end + 1) {
        write_text(name, std::size_t(end - name));
        write_text(host_line_end, sizeof host_line_end - 1);
    }
    write_text(name, std::strlen(name));
}

// Each byte's form in the character column: itself from 20h to 7Eh, else
// a space.
struct CharacterForms {
    char of[256];
};
constexpr CharacterForms make_character_forms() {
    CharacterForms forms{};
    for (int byte = 0; byte < 256; ++byte)
        forms.of[byte] = byte >= 0x20 && byte <= 0x7e ? char(byte) : ' ';
    return forms;
}
constexpr CharacterForms character_forms = make_character_forms();

// Opens the image for binary reading; a directory counts as a name that
// cannot be opened, since listing it would show an empty image.
std::FILE *open_image(const char *name) {
    std::FILE *file = open_for_reading(name);
    if (file == nullptr) return nullptr;
    if (!listable(file)) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, input_buffer, _IOFBF, sizeof input_buffer);
    return file;
}

// Standard output is closed here, on every path that wrote it: a network
// file system may report a failed write only when the file is closed.
int finish(int status) {
    flush_output();
    if (!finish_standard_output() || !close_standard_output()) fail_output();
    return status;
}

// Reads the instruction's byte at `position` (1 or 2) and fills in its
// places in the character column and in the code columns at `out`.
std::uint8_t read_code_byte(ListingCursor &cursor, int position, char *out) {
    const std::uint8_t byte = std::uint8_t(stream_byte(cursor.input_stream));
    const char form = character_forms.of[byte];
    cursor.char_column[position] = form;
    std::memcpy(out + 1 + 2 * position, hex_pairs.of[byte], 2);
    out[8 + position] = form;
    return byte;
}

}  // namespace

// A read that meets the end of the file inside an instruction stores EOF's
// low eight bits, FFh, and the counter still moves on by the full length.
char *emit_code_columns(ListingCursor &cursor, int byte_count, char *out) {
    cursor.address_counter = std::uint16_t(cursor.address_counter + byte_count);
    const unsigned opcode = unsigned(cursor.opcode) & 0xffu;
    const char opcode_form = character_forms.of[opcode];
    // A byte that the instruction lacks is a space in the cursor and in the
    // character column, and two spaces in the byte columns: the columns are
    // laid down for a one-byte instruction, and each further byte read
    // fills in its own places.
    cursor.second_byte = ' ';
    cursor.third_byte = ' ';
    cursor.char_column[0] = opcode_form;
    cursor.char_column[1] = ' ';
    cursor.char_column[2] = ' ';
    // " %02x", two byte columns, " %c%c%c    " and "   ".
    std::memcpy(out, "                  ", 18);
    std::memcpy(out + 1, hex_pairs.of[opcode], 2);
    out[8] = opcode_form;
    if (byte_count >= 2) {
        cursor.second_byte = read_code_byte(cursor, 1, out);
        if (byte_count == 3) cursor.third_byte = read_code_byte(cursor, 2, out);
    }
    return out + 18;
}

static_assert(5 + 18 == code_columns, "the address and the code columns end in column 23");

char *list_instruction(ListingCursor &cursor, char *out) {
    // "%04x "
    std::memcpy(out, hex_pairs.of[cursor.address_counter >> 8], 2);
    std::memcpy(out + 2, hex_pairs.of[cursor.address_counter & 0xff], 2);
    out[4] = ' ';
    // The length follows from the opcode alone; the other bytes are read next.
    const int length = instruction_length(std::uint8_t(cursor.opcode));
    out = emit_code_columns(cursor, length, out + 5);
    return render_mnemonic(cursor, out);
}

int run_listing(int argc, char **argv) {
    if (argc < 2) {
        write_text(usage_text);
        return finish(0);
    }
    const char *name = argv[1];
    write_text(banner_text);
    write_text(input_line_start);
    write_name(name);
    write_text(input_line_end);

    ListingCursor cursor{};
    cursor.input_stream = open_image(name);
    if (cursor.input_stream == nullptr) {
        write_text(open_failure_start);
        write_name(name);
        write_text(open_failure_end);
        return finish(1);
    }
    const int read_error = list_image(cursor);
    std::fclose(cursor.input_stream);
    if (read_error == 0) return finish(0);
    finish(1);
    std::fprintf(stderr, "vespin: cannot read %s: %s\n", name, std::strerror(read_error));
    return 1;
}

namespace {

// Formats lines after what the output block holds until the rest of the
// block may not hold the stores of a line; false when the input has ended
// or a read has failed. A call per block, never inlined: an engine that
// optimises a function once it has run a while (WebAssembly in a browser)
// runs the optimised code from its next call on, and a listing made in one
// call would stay in the first code throughout. The lines are formatted
// with a copy of the cursor, which the compiler may keep in registers,
// since text stored through `char *` might overwrite the caller's cursor.
// A failed read gives EOF as the end of the file does, so the error flag
// tells them apart, once per instruction: the line of an instruction that
// a failure cut is dropped, since it would show bytes that were not read.
// (A read of the same instruction after the failed one is tried again by
// the stream; its line is dropped all the same.)
[[gnu::noinline]] bool fill_block(ListingCursor &caller_cursor) {
    ListingCursor cursor = caller_cursor;
    std::FILE *const input = cursor.input_stream;
    char *end = output.block + output.used;
    char *const last_line_start = output.block + sizeof output.block - flush_margin;
    bool more = true;
    while (end <= last_line_start) {
        if ((cursor.opcode = stream_byte(input)) == EOF) {
            more = false;
            break;
        }
        char *const line_end = list_instruction(cursor, end);
        if (stream_failed(input)) {
            more = false;
            break;
        }
        end = line_end;
    }
    output.used = std::size_t(end - output.block);
    caller_cursor = cursor;
    return more;
}

}  // namespace

int list_image(ListingCursor &cursor) {
    while (fill_block(cursor)) flush_output();
    // The cause is taken before the last write, which may change it.
    const int read_error = stream_failed(cursor.input_stream) ? read_failure_error() : 0;
    flush_output();
    return read_error;
}
