// Test tool: turns a vespin listing into as31 source that must assemble to
// the listed image. Each listing line becomes an ".org" at its address and
// one statement translated from the instruction text: the values come from
// the text alone, and only the kind of each of its fields from the
// disassembler's decoder, given the line's opcode. So A0h and B0h, which
// print like 72h and 82h, are written with the complemented bit.
//
// Usage: listing_to_as31 LISTING > SOURCE.asm
// Exit status 1, with the line on standard error, when a line is not in the
// listing's notation.
#include <cstdio>
#include <string>

#include "listing.h"

namespace {

// Lower-case hexadecimal of exactly `digits` digits, as the listing prints.
bool parse_hex(const std::string &text, std::size_t digits, unsigned &value) {
    if (text.size() != digits) return false;
    value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') value = value * 16 + unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') value = value * 16 + unsigned(c - 'a' + 10);
        else return false;
    }
    return true;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// A relative target as as31 must see it. The listing wraps targets modulo
// 65,536; as31 does not, and takes the displacement as target minus next
// address in plain integers. So a target across FFFFh is written one 64 KB
// lap away: the value nearest to the instruction's address that is
// congruent to it.
std::string relative_target_text(unsigned target, unsigned address) {
    int distance = int((target - address) & 0xffff);
    if (distance >= 0x8000) distance -= 0x10000;
    long value = long(address) + distance;
    std::string out = hex(target, 4);
    if (value < 0) out += "-0x10000";
    if (value > 0xffff) out += "+0x10000";
    return out;
}

// The operand word `word` of the text, of the kind `kind`, as as31 writes it.
bool translate_operand(OperandKind kind, const std::string &word, unsigned address, unsigned length,
                       std::string &out) {
    unsigned value;
    switch (kind) {
    case OperandKind::direct: {
        // MOV [%2x],Rn pads a direct address with a space, not a zero.
        if (word.size() != 4 || word.front() != '[' || word.back() != ']') return false;
        bool padded = word[1] == ' ';
        if (!parse_hex(word.substr(padded ? 2 : 1, padded ? 1 : 2), padded ? 1 : 2, value)) return false;
        out = hex(value, 2);
        return true;
    }
    case OperandKind::bit:
    case OperandKind::complemented_bit:
        // as31 reads "!" as the complement, so the plain form is bare.
        if (word.size() != 3 || word[0] != '!' || !parse_hex(word.substr(1), 2, value)) return false;
        out = (kind == OperandKind::complemented_bit ? "/" : "") + hex(value, 2);
        return true;
    case OperandKind::immediate:
    case OperandKind::immediate16: {
        const std::size_t digits = kind == OperandKind::immediate16 ? 4 : 2;
        if (word.empty() || word[0] != '#' || !parse_hex(word.substr(1), digits, value)) return false;
        out = "#" + hex(value, int(digits));
        return true;
    }
    case OperandKind::code_address16:
        if (!parse_hex(word, 4, value)) return false;
        out = hex(value, 4);
        return true;
    case OperandKind::page_address11:
        // Eleven bits, joined with the 2 KB page of the next instruction.
        if (!parse_hex(word, 4, value) || value > 0x7ff) return false;
        out = hex(page_target(std::uint16_t(address + length), value), 4);
        return true;
    case OperandKind::relative:
        if (!parse_hex(word, 4, value)) return false;
        out = relative_target_text(value, address);
        return true;
    default:
        // A register by its name, which as31 takes in lower case.
        out = lower(word);
        return !word.empty() && word.find_first_of("[]!#%") == std::string::npos;
    }
}

// Splits the operands at commas and spaces; brackets keep their inside
// together, as "[ 5]" has a space of its own. "ADD A #ff" has no comma.
bool translate_text(const std::string &text, unsigned address, unsigned opcode, std::string &statement) {
    const DecodedInstruction decoded = decode_instruction(std::uint16_t(address), std::uint8_t(opcode), 0, 0);
    if (decoded.flow == Flow::reserved) {
        statement = ".byte " + hex(opcode, 2);
        return true;
    }
    std::size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    if (mnemonic.empty()) return false;
    statement = lower(mnemonic);
    std::size_t at = space == std::string::npos ? text.size() : space;
    int count = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == ',') {
            ++at;
            continue;
        }
        std::size_t end = at;
        if (text[at] == '[') {
            end = text.find(']', at);
            if (end == std::string::npos) return false;
            ++end;
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != ',') ++end;
        }
        std::string operand;
        if (count == decoded.operand_count ||
            !translate_operand(decoded.operands[count].kind, text.substr(at, end - at), address, decoded.length,
                               operand))
            return false;
        statement += (count++ == 0 ? " " : ", ") + operand;
        at = end;
    }
    return count == decoded.operand_count;
}

// Columns 1-4 address, 7-8 opcode, 24 on the text.
bool translate_line(const std::string &line, std::string &source) {
    unsigned address, opcode;
    if (line.size() < 24 || !parse_hex(line.substr(0, 4), 4, address) ||
        !parse_hex(line.substr(6, 2), 2, opcode))
        return false;
    std::string statement;
    if (!translate_text(line.substr(23), address, opcode, statement))
        return false;
    source += "\t.org " + hex(address, 4) + "\n\t" + statement + "\t; " + line.substr(0, 4) +
              " " + line.substr(23) + "\n";
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: listing_to_as31 LISTING\n");
        return 1;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "listing_to_as31: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string source, line;
    bool in_listing = false;  // the banner and input line end at an empty line
    long line_number = 0;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        // A line ends in "\n", or "\r\n" after "INC A" and the banner; a
        // host whose standard output stores "\n" as "\r\n" ends those in
        // "\r\r\n" and every other line in "\r\n".
        for (int cr = 0; cr < 2 && !line.empty() && line.back() == '\r'; ++cr) line.pop_back();
        ++line_number;
        if (!in_listing) {
            in_listing = line.empty();
        } else if (!translate_line(line, source)) {
            std::fprintf(stderr, "listing_to_as31: line %ld not understood: %s\n", line_number,
                         line.c_str());
            std::fclose(in);
            return 1;
        }
        line.clear();
    }
    std::fclose(in);
    if (!line.empty() || !in_listing) {
        std::fprintf(stderr, "listing_to_as31: the listing does not end as a listing does\n");
        return 1;
    }
    std::fwrite(source.data(), 1, source.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
