// Test tool: turns a vespin listing into as31 source that must assemble to
// the listed image. Each listing line becomes an ".org" at its address and
// one statement translated from the instruction text alone; only A0h and
// B0h, which print like 72h and 82h, take the complemented-bit form from
// the byte column.
//
// Usage: listing_to_as31 LISTING > SOURCE.asm
// Exit status 1, with the line on standard error, when a line is not in the
// listing's notation.
#include <cstdio>
#include <iterator>
#include <string>

namespace {

const char *const named_operands[] = {
    "A", "AB", "C", "DPTR", "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7",
    "@R0", "@R1", "@DPTR", "@A+DPTR", "@A+PC",
};

const char *const relative_mnemonics[] = {
    "SJMP", "JC", "JNC", "JZ", "JNZ", "JB", "JNB", "JBC", "CJNE", "DJNZ",
};

bool is_one_of(const std::string &word, const char *const *list, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (word == list[i]) return true;
    return false;
}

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

// A four-digit target of the instruction at `address`, as as31 must see it.
bool translate_target(const std::string &mnemonic, unsigned target, unsigned address,
                      std::string &out) {
    if (mnemonic == "LJMP" || mnemonic == "LCALL") {
        out = hex(target, 4);
        return true;
    }
    if (mnemonic == "AJMP" || mnemonic == "ACALL") {
        // Eleven bits, joined with the 2 KB page of the next instruction,
        // which is two bytes on.
        if (target > 0x7ff) return false;
        out = hex(((address + 2) & 0xf800) | target, 4);
        return true;
    }
    if (!is_one_of(mnemonic, relative_mnemonics, std::size(relative_mnemonics))) return false;
    // The listing wraps targets modulo 65,536; as31 does not, and takes the
    // displacement as target minus next address in plain integers. So a
    // target across FFFFh is written one 64 KB lap away: the value nearest
    // to the instruction's address that is congruent to it.
    int distance = int((target - address) & 0xffff);
    if (distance >= 0x8000) distance -= 0x10000;
    long value = long(address) + distance;
    out = hex(target, 4);
    if (value < 0) out += "-0x10000";
    if (value > 0xffff) out += "+0x10000";
    return true;
}

bool translate_operand(const std::string &mnemonic, const std::string &operand,
                       unsigned address, bool complemented_bit, std::string &out) {
    unsigned value;
    if (is_one_of(operand, named_operands, std::size(named_operands))) {
        out = lower(operand);
        return true;
    }
    if (operand.size() == 4 && operand.front() == '[' && operand.back() == ']') {
        // MOV [%2x],Rn pads a direct address with a space, not a zero.
        bool padded = operand[1] == ' ';
        if (!parse_hex(operand.substr(padded ? 2 : 1, padded ? 1 : 2), padded ? 1 : 2, value))
            return false;
        out = hex(value, 2);
        return true;
    }
    if (operand[0] == '!' && parse_hex(operand.substr(1), 2, value)) {
        // as31 reads "!" as the complement, so the plain form is bare.
        out = (complemented_bit ? "/" : "") + hex(value, 2);
        return true;
    }
    if (operand[0] == '#') {
        std::size_t digits = mnemonic == "MOV" && operand.size() == 5 ? 4 : 2;
        if (!parse_hex(operand.substr(1), digits, value)) return false;
        out = "#" + hex(value, int(digits));
        return true;
    }
    if (parse_hex(operand, 4, value)) return translate_target(mnemonic, value, address, out);
    return false;
}

// Splits the operands at commas and spaces; brackets keep their inside
// together, as "[ 5]" has a space of its own. "ADD A #ff" has no comma.
bool translate_text(const std::string &text, unsigned address, bool complemented_bit,
                    std::string &statement) {
    if (text == "RESERVED!!!!!!!!") {
        statement = ".byte 0xa5";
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
        if (!translate_operand(mnemonic, text.substr(at, end - at), address, complemented_bit,
                               operand))
            return false;
        statement += (count++ == 0 ? " " : ", ") + operand;
        at = end;
    }
    return true;
}

// Columns 1-4 address, 7-8 opcode, 24 on the text.
bool translate_line(const std::string &line, std::string &source) {
    unsigned address, opcode;
    if (line.size() < 24 || !parse_hex(line.substr(0, 4), 4, address) ||
        !parse_hex(line.substr(6, 2), 2, opcode))
        return false;
    std::string statement;
    if (!translate_text(line.substr(23), address, opcode == 0xa0 || opcode == 0xb0, statement))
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
