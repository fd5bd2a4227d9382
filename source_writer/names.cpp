// The names that the source may use: the vectors', the generated forms,
// and the words that as31 keeps for itself.
#include "source_writer.h"

const std::uint32_t vector_addresses[7] = {0x0000, 0x0003, 0x000B, 0x0013, 0x001B, 0x0023, 0x002B};

namespace {

const char *const vector_names[7] = {"vec_reset",  "vec_int0",   "vec_timer0", "vec_int1",
                                     "vec_timer1", "vec_serial", "vec_timer2"};

// Words that as31 takes for its own in any case, beside the mnemonics of
// the instruction table and the registers and bits that it predefines:
// register names and directives. T2 and T2EX are predefined too, at 80h
// and 81h, where the manuals have no such bits.
const char *const as31_words[] = {
    "a", "ab", "c", "dptr", "pc", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
    "org", "equ", "byte", "word", "flag", "end", "skip", "db", "dw", "t2", "t2ex",
};

bool reserved_by_as31(const std::string &name) {
    const std::string word = folded(name);
    for (const char *reserved : as31_words)
        if (word == reserved) return true;
    for (int opcode = 0; opcode < 256; ++opcode)
        if (word == folded(lookup_opcode(std::uint8_t(opcode)).mnemonic)) return true;
    for (int address = 0; address < 256; ++address)
        for (const RegisterName *name : {register_name(std::uint8_t(address)), bit_name(std::uint8_t(address))})
            if (name != nullptr && name->as31_name != nullptr && word == folded(name->as31_name)) return true;
    return false;
}

// `name` is `prefix` and four hex digits in either case; gives their value.
bool generated_form(const std::string &name, const char *prefix, std::uint32_t &address) {
    const std::string word = folded(name);
    const std::string start = prefix;
    if (word.size() != start.size() + 4 || word.compare(0, start.size(), start) != 0) return false;
    address = 0;
    for (std::size_t at = start.size(); at < word.size(); ++at) {
        const char c = word[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        address = address * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
}

}  // namespace

std::string folded(const std::string &text) {
    std::string out;
    for (char c : text) out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

const char *vector_name(std::uint32_t address) {
    for (int v = 0; v < 7; ++v)
        if (vector_addresses[v] == address) return vector_names[v];
    return "";
}

std::string name_fault(const std::string &name, std::uint32_t address) {
    bool symbol = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        symbol &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!symbol) return name + " is not an as31 symbol: letters, digits and _, not a digit first";
    if (reserved_by_as31(name)) return name + " is a word that as31 keeps for itself";
    const std::string word = folded(name);
    if (word.compare(0, 4, "vec_") == 0 && word != vector_name(address))
        return name + " has the form of a vector's name, which only that vector may have";
    for (const char *prefix : {"entry_", "l", "d"}) {
        std::uint32_t named;
        if (generated_form(name, prefix, named) && named != address)
            return name + " has the form of a name that vespin-source makes for another address";
    }
    return "";
}
