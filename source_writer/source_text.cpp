// The source text: every byte of the image in address order, code as
// as31 instructions, the rest as data, with a label wherever something
// refers to an address and the addresses that refer to it.
#include <algorithm>

#include "source_writer.h"

namespace {

// as31 cannot place a byte at FFFF: its location counter may not pass FFFE.
constexpr std::uint32_t as31_address_limit = 0xFFFF;
// Data lines: bytes per .byte line and the most characters of a string
// line (as31 takes at most 1,023).
constexpr std::size_t bytes_per_line = 8;
constexpr std::size_t longest_string = 64;
// Addresses per line of cross references.
constexpr std::size_t references_per_line = 8;

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex(SourceOutput &out, std::uint32_t value, int digits) {
    char text[8];
    for (int i = 0; i < digits; ++i) text[i] = hex_digits[(value >> (4 * (digits - 1 - i))) & 15];
    out.append(text, std::size_t(digits));
}
void append_number(SourceOutput &out, std::uint32_t value, int digits) {
    out += "0x";
    append_hex(out, value, digits);
}
void append_decimal(SourceOutput &out, std::uint32_t value) {
    char text[12];
    int n = 0;
    do {
        text[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += text[--n];
}
// Each opcode's mnemonic in lower case, as as31 source writes it.
struct LowerMnemonics {
    char text[256][8];
    std::uint8_t length[256];
};
LowerMnemonics lower_mnemonics() {
    LowerMnemonics lower{};
    for (int opcode = 0; opcode < 256; ++opcode) {
        std::uint8_t n = 0;
        for (const char *c = lookup_opcode(std::uint8_t(opcode)).mnemonic; *c != '\0' && n < 8; ++c)
            lower.text[opcode][n++] = char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        lower.length[opcode] = n;
    }
    return lower;
}
// The address comment that ends a line: a tab, "; " and four digits.
void append_address_comment(SourceOutput &out, std::uint32_t address) {
    const char text[7] = {'\t', ';', ' ', hex_digits[address >> 12 & 15], hex_digits[address >> 8 & 15],
                          hex_digits[address >> 4 & 15], hex_digits[address & 15]};
    out.append(text, sizeof text);
}

std::string printable(const std::string &text) {
    std::string out;
    for (char c : text) out += (unsigned char)(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

// What a line of the source holds, at its first address.
enum class LineKind : std::uint8_t { none, instruction, reserved, cut_by_end, cut_by_limit, word, data };

// Where an address's name comes from, in the order in which they win.
enum class NameKind : std::uint8_t { none, label, entry_name, vector, entry, code, data };

class Writer {
public:
    Writer(const SourceRequest &request, const CodeMap &code)
        : request_(request), code_(code), image_(request.image),
          limit_(std::min<std::uint32_t>(std::uint32_t(request.image.size()), as31_address_limit)),
          kind_(limit_, LineKind::none), length_(limit_, 0), covered_by_(limit_, 0), name_kind_(limit_, NameKind::none) {
        // At most one use for each instruction or word, and fewer of them
        // than half the image's bytes in all but the rarest images.
        uses_.reserve(limit_ / 2 + 16);
    }

    bool write(SourceOutput &out) {
        lay_out_code_and_words();
        sort_references();
        lay_out_data();
        name_addresses();
        out += "; " + printable(request_.image_name) + ": " + std::to_string(image_.size()) +
               " bytes, as vespin-source writes them for as31\n\t.org 0x0000\n";
        for (std::uint32_t p = 0; p < limit_; p += length_[p]) put_line(out, p);
        const bool left_out = image_.size() > as31_address_limit;
        if (left_out) {
            out += "; FFFF: ";
            append_number(out, image_[as31_address_limit], 2);
            out += " is left out: as31 cannot place a byte at FFFF\n";
        }
        return left_out;
    }

private:
    DecodedInstruction decoded_at(std::uint32_t address) const { return decode_in_image(image_, address); }

    void start_line(LineKind kind, std::uint32_t address, std::uint32_t length) {
        kind_[address] = kind;
        length_[address] = std::uint16_t(length);
        for (std::uint32_t at = address; at < address + length; ++at) covered_by_[at] = std::uint16_t(address);
    }

    // Instructions, the code written as bytes, and the tables of words; the
    // rest is data. Of two instructions that overlap the lower is listed.
    void lay_out_code_and_words() {
        std::vector<std::uint8_t> word_item(limit_, 0);
        for (const auto &[start, count] : request_.word_tables)
            for (std::uint32_t at = start; at < start + 2 * count && at + 2 <= limit_; at += 2) word_item[at] = 1;
        for (std::uint32_t p = 0; p < limit_;) {
            if (code_.instruction_start[p]) {
                const DecodedInstruction d = decoded_at(p);
                const std::uint32_t end = std::min(p + d.length, limit_);
                const LineKind kind = d.flow == Flow::reserved            ? LineKind::reserved
                                      : p + d.length > image_.size()      ? LineKind::cut_by_end
                                      : p + d.length > limit_             ? LineKind::cut_by_limit
                                                                          : LineKind::instruction;
                start_line(kind, p, end - p);
                if (kind == LineKind::instruction) refer_from_instruction(d, p);
                p = end;
            } else if (word_item[p]) {
                start_line(LineKind::word, p, 2);
                refer(std::uint32_t(image_[p]) << 8 | image_[p + 1], p);
                p += 2;
            } else {
                kind_[p] = LineKind::data;
                ++p;
            }
        }
    }

    // A use at `from` of the address `target`, when it is one of the source.
    void refer(std::uint32_t target, std::uint32_t from) {
        if (target < limit_) uses_.push_back({target, from});
    }

    void refer_from_instruction(const DecodedInstruction &d, std::uint32_t address) {
        for (int i = 0; i < d.operand_count; ++i) {
            const DecodedOperand &o = d.operands[i];
            if (reaches_code(o.kind)) refer(o.target, address);
            if (o.kind == OperandKind::immediate16) refer(o.value, address);
        }
    }

    // By target, each target's uses in ascending order as found: a stable
    // radix sort on the target's two bytes.
    void sort_references() {
        std::vector<Use> sorted(uses_.size());
        for (int shift = 0; shift < 16; shift += 8) {
            std::size_t start[257] = {};
            for (const Use &use : uses_) ++start[((use.target >> shift) & 0xFF) + 1];
            for (int bucket = 0; bucket < 256; ++bucket) start[bucket + 1] += start[bucket];
            for (const Use &use : uses_) sorted[start[(use.target >> shift) & 0xFF]++] = use;
            uses_.swap(sorted);
        }
    }

    bool user_entry(std::uint32_t address) const {
        return std::find(request_.entries.begin(), request_.entries.end(), address) != request_.entries.end();
    }

    // Data runs break where a name or a comment stands.
    void lay_out_data() {
        std::vector<std::uint8_t> breaks(limit_, 0);
        for (const Use &use : uses_) breaks[use.target] = 1;
        for (const auto &[address, given] : request_.labels)
            if (address < limit_) breaks[address] = 1;
        for (const auto &[address, given] : request_.entry_names)
            if (address < limit_) breaks[address] = 1;
        for (std::uint32_t address : request_.entries)
            if (address < limit_) breaks[address] = 1;
        for (const auto &[address, texts] : request_.comments)
            if (address < limit_) breaks[address] = 1;
        for (std::uint32_t p = 0; p < limit_;) {
            if (kind_[p] != LineKind::data) {
                p += length_[p];
                continue;
            }
            std::uint32_t end = p + 1;
            while (end < limit_ && kind_[end] == LineKind::data && !breaks[end]) ++end;
            for (std::uint32_t at = p + 1; at < end; ++at) kind_[at] = LineKind::none;
            start_line(LineKind::data, p, end - p);
            p = end;
        }
    }

    void name(std::uint32_t address) {
        if (address >= limit_) return;
        const std::uint32_t host = covered_by_[address];
        if (name_kind_[host] != NameKind::none) return;
        NameKind kind = kind_[host] == LineKind::data || kind_[host] == LineKind::word ? NameKind::data : NameKind::code;
        if (request_.labels.count(host) != 0) kind = NameKind::label;
        else if (request_.entry_names.count(host) != 0) kind = NameKind::entry_name;
        else if (request_.vectors && *vector_name(host) != '\0' && kind == NameKind::code) kind = NameKind::vector;
        else if (user_entry(host)) kind = NameKind::entry;
        name_kind_[host] = kind;
    }

    // A name for each address that something refers to or that the user
    // named: the label line's, the entry's, the vector's, or one made from
    // the address.
    void name_addresses() {
        for (const Use &use : uses_) name(use.target);
        for (const auto &[address, given] : request_.labels) name(address);
        for (const auto &[address, given] : request_.entry_names) name(address);
        for (std::uint32_t address : request_.entries) name(address);
        if (request_.vectors)
            for (std::uint32_t address : vector_addresses)
                if (address < limit_ && covered_by_[address] == address && kind_[address] != LineKind::data &&
                    kind_[address] != LineKind::word)
                    name(address);
    }

    void append_name(SourceOutput &out, std::uint32_t address) const {
        switch (name_kind_[address]) {
        case NameKind::label: out += request_.labels.at(address).name; return;
        case NameKind::entry_name: out += request_.entry_names.at(address).name; return;
        case NameKind::vector: out.append_text(vector_name(address)); return;
        case NameKind::entry: out += "entry_"; break;
        case NameKind::code: out += 'L'; break;
        default: out += 'D'; break;
        }
        append_hex(out, address, 4);
    }

    // How the source names `target`: its label, a label and the distance
    // into its line, or a number.
    void append_address(SourceOutput &out, std::uint32_t target) const {
        if (target >= limit_) return append_number(out, target, 4);
        const std::uint32_t host = covered_by_[target];
        append_name(out, host);
        if (target != host) {
            out += '+';
            append_decimal(out, target - host);
        }
    }

    // A relative target as as31 takes it: target minus next, with no
    // modulo, so one across the wrap is a lap of 65,536 away.
    void append_relative(SourceOutput &out, std::uint32_t next, std::uint8_t displacement) const {
        const long value = long(next) + std::int8_t(displacement);
        append_address(out, std::uint32_t(value & 0xFFFF));
        if (value < 0) out += "-0x10000";
        if (value > 0xFFFF) out += "+0x10000";
    }

    void append_direct(SourceOutput &out, std::uint32_t address) const {
        const RegisterName *name = address >= 0x80 ? register_name(std::uint8_t(address)) : nullptr;
        if (name != nullptr && name->as31_name != nullptr) out.append_text(name->as31_name);
        else append_number(out, address, 2);
    }

    void append_bit(SourceOutput &out, std::uint32_t address) const {
        const RegisterName *own = address >= 0x80 ? bit_name(std::uint8_t(address)) : nullptr;
        const RegisterName *reg = address >= 0x80 ? register_name(std::uint8_t(address & 0xF8)) : nullptr;
        if (own != nullptr && own->as31_name != nullptr) {
            out.append_text(own->as31_name);
        } else if (reg != nullptr && reg->as31_name != nullptr) {
            out.append_text(reg->as31_name);
            out += '.';
            out += char('0' + (address & 7));
        } else {
            append_number(out, address, 2);
        }
    }

    void append_operand(SourceOutput &out, const DecodedInstruction &d, const DecodedOperand &o,
                        std::uint32_t address) const {
        switch (o.kind) {
        case OperandKind::register_n: out += 'r'; out += char('0' + o.value); return;
        case OperandKind::indirect_r: out += "@r"; out += char('0' + o.value); return;
        case OperandKind::accumulator: out += 'a'; return;
        case OperandKind::carry: out += 'c'; return;
        case OperandKind::a_b: out += "ab"; return;
        case OperandKind::data_pointer: out += "dptr"; return;
        case OperandKind::indirect_dptr: out += "@dptr"; return;
        case OperandKind::a_plus_dptr: out += "@a+dptr"; return;
        case OperandKind::a_plus_pc: out += "@a+pc"; return;
        case OperandKind::direct: return append_direct(out, o.value);
        case OperandKind::bit: return append_bit(out, o.value);
        // as31 reads "/bit" as the complement.
        case OperandKind::complemented_bit: out += '/'; return append_bit(out, o.value);
        case OperandKind::immediate: out += '#'; return append_number(out, o.value, 2);
        case OperandKind::immediate16: out += '#'; return append_address(out, o.value);
        case OperandKind::code_address16:
        case OperandKind::page_address11: return append_address(out, o.target);
        case OperandKind::relative: {
            const std::uint32_t next = address + d.length;
            return append_relative(out, next, std::uint8_t(o.target - next));
        }
        }
    }

    void put_label(SourceOutput &out, std::uint32_t address) const {
        if (name_kind_[address] == NameKind::none) return;
        append_name(out, address);
        out += ':';
        // Uses of the addresses that the line covers count for its name.
        const std::uint32_t end = address + length_[address];
        auto use = std::lower_bound(uses_.begin(), uses_.end(), address,
                                    [](const Use &u, std::uint32_t a) { return u.target < a; });
        std::vector<std::uint32_t> &users = users_;
        users.clear();
        for (; use != uses_.end() && use->target < end; ++use) users.push_back(use->user);
        if (length_[address] > 1) {
            std::sort(users.begin(), users.end());
            users.erase(std::unique(users.begin(), users.end()), users.end());
        }
        for (std::size_t i = 0; i < users.size(); ++i) {
            if (i == 0) out += "\t; from ";
            else if (i % references_per_line == 0) out += "\n; from ";
            else out += ' ';
            append_hex(out, users[i], 4);
        }
        out += '\n';
    }

    void put_comments(SourceOutput &out, std::uint32_t address) const {
        if (request_.comments.empty()) return;
        for (auto c = request_.comments.lower_bound(address);
             c != request_.comments.end() && c->first < address + length_[address]; ++c)
            for (const std::string &text : c->second) out += "; " + printable(text) + "\n";
    }

    // Names that the user gave to addresses inside the line.
    void put_inner_names(SourceOutput &out, std::uint32_t address) const {
        if (request_.labels.empty() && request_.entry_names.empty()) return;
        for (std::uint32_t at = address + 1; at < address + length_[address]; ++at) {
            const auto label = request_.labels.find(at);
            const auto entry = request_.entry_names.find(at);
            const std::string *name = label != request_.labels.end()        ? &label->second.name
                                      : entry != request_.entry_names.end() ? &entry->second.name
                                                                            : nullptr;
            if (name == nullptr) continue;
            out += "\t.equ " + *name + ", ";
            append_address(out, at);
            out += '\n';
        }
    }

    void put_bytes(SourceOutput &out, std::uint32_t address, std::uint32_t length, const char *why = "",
                   const char *mnemonic = "") const {
        for (std::uint32_t at = address; at < address + length; at += bytes_per_line) {
            out += "\t.byte ";
            for (std::uint32_t k = at; k < std::min(address + length, at + std::uint32_t(bytes_per_line)); ++k) {
                if (k != at) out += ", ";
                append_number(out, image_[k], 2);
            }
            append_address_comment(out, at);
            if (*mnemonic != '\0') {
                out += ' ';
                out.append_text(mnemonic);
            }
            if (*why != '\0') {
                out += ' ';
                out.append_text(why);
            }
            out += '\n';
        }
    }

    void put_data(SourceOutput &out, std::uint32_t address, std::uint32_t length) const {
        const std::uint32_t end = address + length;
        std::uint32_t pending = address;  // start of bytes not yet written
        for (std::uint32_t at = address; at < end;) {
            std::uint32_t run = at;
            while (run < end && string_character(image_[run])) ++run;
            if (run - at < shortest_string) {
                at = run == at ? at + 1 : run;
                continue;
            }
            put_bytes(out, pending, at - pending);
            for (std::uint32_t piece = at; piece < run; piece += std::uint32_t(longest_string)) {
                const std::uint32_t stop = std::min(run, piece + std::uint32_t(longest_string));
                out += "\t.byte \"";
                for (std::uint32_t k = piece; k < stop; ++k) {
                    if (image_[k] == '"' || image_[k] == '\\') out += '\\';
                    out += char(image_[k]);
                }
                out += '"';
                append_address_comment(out, piece);
                out += '\n';
            }
            at = pending = run;
        }
        put_bytes(out, pending, end - pending);
    }

    void put_instruction(SourceOutput &out, std::uint32_t address) const {
        const DecodedInstruction d = decoded_at(address);
        out += '\t';
        out.append(mnemonics_.text[image_[address]], mnemonics_.length[image_[address]]);
        for (int i = 0; i < d.operand_count; ++i) {
            if (i == 0) out += ' ';
            else out += ", ";
            append_operand(out, d, d.operands[i], address);
        }
        append_address_comment(out, address);
        out += '\n';
    }

    void put_line(SourceOutput &out, std::uint32_t address) const {
        put_comments(out, address);
        put_label(out, address);
        const char *const mnemonic = lookup_opcode(image_[address]).mnemonic;
        switch (kind_[address]) {
        case LineKind::instruction: put_instruction(out, address); break;
        case LineKind::reserved: put_bytes(out, address, length_[address], "A5h is no instruction"); break;
        case LineKind::cut_by_end: put_bytes(out, address, length_[address], "cut by the end of the image", mnemonic); break;
        case LineKind::cut_by_limit:
            put_bytes(out, address, length_[address], "reaching FFFF, where as31 places no byte", mnemonic);
            break;
        case LineKind::word:
            out += "\t.word ";
            append_address(out, std::uint32_t(image_[address]) << 8 | image_[address + 1]);
            append_address_comment(out, address);
            out += '\n';
            break;
        default: put_data(out, address, length_[address]); break;
        }
        put_inner_names(out, address);
    }

    struct Use {
        std::uint32_t target;
        std::uint32_t user;
    };

    const SourceRequest &request_;
    const CodeMap &code_;
    const std::vector<std::uint8_t> &image_;
    const std::uint32_t limit_;  // the bytes that as31 can place
    std::vector<LineKind> kind_;  // at the first address of each line; none inside
    std::vector<std::uint16_t> length_;
    std::vector<std::uint16_t> covered_by_;  // the first address of each byte's line
    std::vector<NameKind> name_kind_;
    std::vector<Use> uses_;
    const LowerMnemonics mnemonics_ = lower_mnemonics();
    mutable std::vector<std::uint32_t> users_;  // put_label's, kept for the next label
};

}  // namespace

bool write_source(const SourceRequest &request, const CodeMap &code, SourceOutput &out) {
    return Writer(request, code).write(out);
}
