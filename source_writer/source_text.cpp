// The source text: every byte of the image in address order, code as
// as31 instructions, the rest as data, with a label wherever something
// refers to an address and the addresses that refer to it.
#include <algorithm>
#include <cstdio>
#include <set>

#include "listing.h"
#include "source_writer.h"

namespace {

// as31 cannot place a byte at FFFF: its location counter may not pass FFFE.
constexpr std::uint32_t as31_address_limit = 0xFFFF;
// Data lines: bytes per .byte line, the shortest run of characters that is
// written as a string, and the most characters of a string line (as31
// takes at most 1,023).
constexpr std::size_t bytes_per_line = 8;
constexpr std::size_t shortest_string = 8;
constexpr std::size_t longest_string = 64;
// Addresses per line of cross references.
constexpr std::size_t references_per_line = 8;

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
    return text;
}
std::string number(std::uint32_t value, int digits) { return "0x" + hex(value, digits); }

std::string lower(const char *text) {
    std::string out;
    for (; *text != '\0'; ++text) out += char(*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text);
    return out;
}

enum class LineKind { instruction, odd_code, word, data };

// A line of the source: what it holds and the bytes it covers.
struct Line {
    LineKind kind;
    std::uint32_t address;
    std::uint32_t length;
    std::string why;  // for odd_code: why the code is written as bytes
};

class Writer {
public:
    Writer(const SourceRequest &request, const CodeMap &code)
        : request_(request), code_(code), image_(request.image),
          limit_(std::min<std::uint32_t>(std::uint32_t(request.image.size()), as31_address_limit)),
          line_start_(limit_, false), covered_by_(limit_, 0) {}

    SourceText write() {
        lay_out_code_and_words();
        find_references();
        lay_out_data();
        name_addresses();
        std::string out = "; " + printable(request_.image_name) + ": " + std::to_string(image_.size()) +
                          " bytes, as vespin-source writes them for as31\n\t.org 0x0000\n";
        for (const Line &line : lines_) put_line(out, line);
        const bool left_out = image_.size() > as31_address_limit;
        if (left_out)
            out += "; FFFF: " + number(image_[as31_address_limit], 2) +
                   " is left out: as31 cannot place a byte at FFFF\n";
        return {out, left_out};
    }

private:
    static std::string printable(const std::string &text) {
        std::string out;
        for (char c : text) out += (unsigned char)(c) < 0x20 || c == 0x7f ? '?' : c;
        return out;
    }

    std::uint8_t byte(std::uint32_t address) const { return address < image_.size() ? image_[address] : 0; }
    DecodedInstruction decoded_at(std::uint32_t address) const {
        return decode_instruction(std::uint16_t(address), byte(address), byte(address + 1), byte(address + 2));
    }

    bool word_item(std::uint32_t address) const {
        for (const auto &[start, count] : request_.word_tables)
            if (address >= start && address < start + 2 * count) return (address - start) % 2 == 0;
        return false;
    }

    void add_structural(LineKind kind, std::uint32_t address, std::uint32_t length, const std::string &why = "") {
        structural_[address] = {kind, address, length, why};
        line_start_[address] = true;
        for (std::uint32_t at = address; at < address + length; ++at) covered_by_[at] = address;
    }

    // Instructions, the code written as bytes, and the tables of words; the
    // rest is data. Of two instructions that overlap the lower is listed.
    void lay_out_code_and_words() {
        data_.assign(limit_, false);
        for (std::uint32_t p = 0; p < limit_;) {
            if (code_.instruction_start[p]) {
                const DecodedInstruction d = decoded_at(p);
                const std::string name = d.mnemonic;
                if (d.flow == Flow::reserved) {
                    add_structural(LineKind::odd_code, p, 1, "A5h is no instruction");
                    p += 1;
                } else if (p + d.length > image_.size()) {
                    add_structural(LineKind::odd_code, p, std::min(std::uint32_t(image_.size()), limit_) - p,
                                   name + " cut by the end of the image");
                    p = limit_;
                } else if (p + d.length > limit_) {
                    add_structural(LineKind::odd_code, p, limit_ - p, name + " reaching FFFF, where as31 places no byte");
                    p = limit_;
                } else {
                    add_structural(LineKind::instruction, p, d.length);
                    p += d.length;
                }
            } else if (word_item(p) && p + 2 <= limit_) {
                add_structural(LineKind::word, p, 2);
                p += 2;
            } else {
                data_[p] = true;
                ++p;
            }
        }
    }

    // A use at `from` of the address `target`, when it is one of the source.
    void refer(std::uint32_t target, std::uint32_t from) {
        if (target < limit_) uses_[target].insert(from);
    }

    void find_references() {
        for (const auto &[address, line] : structural_) {
            if (line.kind == LineKind::word) {
                refer(std::uint32_t(image_[address]) << 8 | image_[address + 1], address);
                continue;
            }
            if (line.kind != LineKind::instruction) continue;
            const DecodedInstruction d = decoded_at(address);
            for (int i = 0; i < d.operand_count; ++i) {
                const DecodedOperand &o = d.operands[i];
                if (o.kind == OperandKind::relative || o.kind == OperandKind::page_address11 ||
                    o.kind == OperandKind::code_address16 || o.kind == OperandKind::immediate16)
                    refer(o.kind == OperandKind::immediate16 ? o.value : o.target, address);
            }
        }
    }

    // Data runs break where a name or a comment stands.
    void lay_out_data() {
        std::set<std::uint32_t> breaks;
        for (const auto &[address, users] : uses_) breaks.insert(address);
        for (const auto &[address, given] : request_.labels) breaks.insert(address);
        for (const auto &[address, given] : request_.entry_names) breaks.insert(address);
        for (std::uint32_t address : request_.entries) breaks.insert(address);
        for (const auto &[address, texts] : request_.comments) breaks.insert(address);
        for (std::uint32_t p = 0; p < limit_;) {
            if (!data_[p]) {
                lines_.push_back(structural_.at(p));
                p += structural_.at(p).length;
                continue;
            }
            std::uint32_t end = p + 1;
            while (end < limit_ && data_[end] && breaks.count(end) == 0) ++end;
            lines_.push_back({LineKind::data, p, end - p, ""});
            line_start_[p] = true;
            for (std::uint32_t at = p; at < end; ++at) covered_by_[at] = p;
            p = end;
        }
    }

    bool user_entry(std::uint32_t address) const {
        return std::find(request_.entries.begin(), request_.entries.end(), address) != request_.entries.end();
    }

    // A name for each address that something refers to or that the user
    // named: the label line's, the entry's, the vector's, or one made from
    // the address.
    void name_addresses() {
        std::set<std::uint32_t> named;
        for (const auto &[address, users] : uses_) named.insert(covered_by_[address]);
        for (const auto &[address, given] : request_.labels) named.insert(covered_by_[address]);
        for (const auto &[address, given] : request_.entry_names) named.insert(covered_by_[address]);
        for (std::uint32_t address : request_.entries) named.insert(covered_by_[address]);
        if (request_.vectors)
            for (std::uint32_t address : vector_addresses)
                if (address < limit_ && line_start_[address] && !data_[address]) named.insert(address);
        for (std::uint32_t address : named) names_[address] = name_of(address);
    }

    std::string name_of(std::uint32_t address) const {
        const auto label = request_.labels.find(address);
        if (label != request_.labels.end()) return label->second.name;
        const auto entry = request_.entry_names.find(address);
        if (entry != request_.entry_names.end()) return entry->second.name;
        const char *vector = request_.vectors ? vector_name(address) : "";
        if (*vector != '\0' && !data_[address]) return vector;
        if (user_entry(address)) return "entry_" + hex(address, 4);
        return (data_[address] || structural_.at(address).kind == LineKind::word ? "D" : "L") + hex(address, 4);
    }

    // How the source names `target`: its label, a label and the distance
    // into its line, or a number.
    std::string address_text(std::uint32_t target) const {
        if (target >= limit_) return number(target, 4);
        const std::uint32_t host = covered_by_[target];
        const std::string &name = names_.at(host);
        return target == host ? name : name + "+" + std::to_string(target - host);
    }

    // A relative target as as31 takes it: target minus next, with no
    // modulo, so one across the wrap is a lap of 65,536 away.
    std::string relative_text(std::uint32_t next, std::uint8_t displacement) const {
        const long value = long(next) + std::int8_t(displacement);
        const std::uint32_t target = std::uint32_t(value & 0xFFFF);
        std::string text = address_text(target);
        if (value < 0) text += "-0x10000";
        if (value > 0xFFFF) text += "+0x10000";
        return text;
    }

    std::string direct_text(std::uint32_t address) const {
        const RegisterName *name = address >= 0x80 ? register_name(std::uint8_t(address)) : nullptr;
        return name != nullptr && name->as31_name != nullptr ? name->as31_name : number(address, 2);
    }

    std::string bit_text(std::uint32_t address) const {
        if (address < 0x80) return number(address, 2);
        const RegisterName *own = bit_name(std::uint8_t(address));
        if (own != nullptr && own->as31_name != nullptr) return own->as31_name;
        const RegisterName *reg = register_name(std::uint8_t(address & 0xF8));
        if (reg != nullptr && reg->as31_name != nullptr) return std::string(reg->as31_name) + "." + std::to_string(address & 7);
        return number(address, 2);
    }

    std::string operand_text(const DecodedInstruction &d, const DecodedOperand &o, std::uint32_t address) const {
        const std::uint32_t next = address + d.length;
        switch (o.kind) {
        case OperandKind::register_n: return "r" + std::to_string(o.value);
        case OperandKind::indirect_r: return "@r" + std::to_string(o.value);
        case OperandKind::accumulator: return "a";
        case OperandKind::carry: return "c";
        case OperandKind::a_b: return "ab";
        case OperandKind::data_pointer: return "dptr";
        case OperandKind::indirect_dptr: return "@dptr";
        case OperandKind::a_plus_dptr: return "@a+dptr";
        case OperandKind::a_plus_pc: return "@a+pc";
        case OperandKind::direct: return direct_text(o.value);
        case OperandKind::bit: return bit_text(o.value);
        // as31 reads "/bit" as the complement.
        case OperandKind::complemented_bit: return "/" + bit_text(o.value);
        case OperandKind::immediate: return "#" + number(o.value, 2);
        case OperandKind::immediate16: return "#" + address_text(o.value);
        case OperandKind::code_address16:
        case OperandKind::page_address11: return address_text(o.target);
        case OperandKind::relative:
            return relative_text(next, std::uint8_t(o.target - next));
        }
        return "";
    }

    void put_label(std::string &out, std::uint32_t address) const {
        const auto name = names_.find(address);
        if (name == names_.end()) return;
        // Uses of the addresses that the line covers count for its name.
        std::set<std::uint32_t> users;
        const std::uint32_t end = address + line_length(address);
        for (auto use = uses_.lower_bound(address); use != uses_.end() && use->first < end; ++use)
            users.insert(use->second.begin(), use->second.end());
        out += name->second + ":";
        std::size_t on_line = 0;
        for (std::uint32_t user : users) {
            if (on_line == references_per_line) {
                out += "\n";
                on_line = 0;
            }
            out += on_line == 0 ? (out.back() == ':' ? "\t; from " : "; from ") : " ";
            out += hex(user, 4);
            ++on_line;
        }
        out += "\n";
    }

    std::uint32_t line_length(std::uint32_t address) const {
        std::uint32_t end = address + 1;
        while (end < limit_ && !line_start_[end]) ++end;
        return end - address;
    }

    void put_comments(std::string &out, const Line &line) const {
        for (auto c = request_.comments.lower_bound(line.address);
             c != request_.comments.end() && c->first < line.address + line.length; ++c)
            for (const std::string &text : c->second) out += "; " + printable(text) + "\n";
    }

    // Names that the user gave to addresses inside the line.
    void put_inner_names(std::string &out, const Line &line) const {
        for (std::uint32_t at = line.address + 1; at < line.address + line.length; ++at) {
            const auto label = request_.labels.find(at);
            const auto entry = request_.entry_names.find(at);
            const std::string name = label != request_.labels.end()   ? label->second.name
                                     : entry != request_.entry_names.end() ? entry->second.name
                                                                            : "";
            if (!name.empty()) out += "\t.equ " + name + ", " + address_text(at) + "\n";
        }
    }

    void put_bytes(std::string &out, std::uint32_t address, std::uint32_t length, const std::string &why) const {
        for (std::uint32_t at = address; at < address + length; at += bytes_per_line) {
            out += "\t.byte ";
            for (std::uint32_t k = at; k < std::min(address + length, at + std::uint32_t(bytes_per_line)); ++k)
                out += (k == at ? "" : ", ") + number(image_[k], 2);
            out += "\t; " + hex(at, 4) + (why.empty() ? "" : " " + why) + "\n";
        }
    }

    static bool character(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

    void put_data(std::string &out, std::uint32_t address, std::uint32_t length) const {
        const std::uint32_t end = address + length;
        std::uint32_t pending = address;  // start of bytes not yet written
        for (std::uint32_t at = address; at < end;) {
            std::uint32_t run = at;
            while (run < end && character(image_[run])) ++run;
            if (run - at < shortest_string) {
                at = run == at ? at + 1 : run;
                continue;
            }
            put_bytes(out, pending, at - pending, "");
            for (std::uint32_t piece = at; piece < run; piece += std::uint32_t(longest_string)) {
                const std::uint32_t stop = std::min(run, piece + std::uint32_t(longest_string));
                out += "\t.byte \"";
                for (std::uint32_t k = piece; k < stop; ++k) {
                    if (image_[k] == '"' || image_[k] == '\\') out += '\\';
                    out += char(image_[k]);
                }
                out += "\"\t; " + hex(piece, 4) + "\n";
            }
            at = pending = run;
        }
        put_bytes(out, pending, end - pending, "");
    }

    void put_line(std::string &out, const Line &line) const {
        put_comments(out, line);
        put_label(out, line.address);
        switch (line.kind) {
        case LineKind::instruction: {
            const DecodedInstruction d = decoded_at(line.address);
            out += "\t" + lower(d.mnemonic);
            for (int i = 0; i < d.operand_count; ++i)
                out += (i == 0 ? " " : ", ") + operand_text(d, d.operands[i], line.address);
            out += "\t; " + hex(line.address, 4) + "\n";
            break;
        }
        case LineKind::odd_code: put_bytes(out, line.address, line.length, line.why); break;
        case LineKind::word:
            out += "\t.word " + address_text(std::uint32_t(image_[line.address]) << 8 | image_[line.address + 1]) +
                   "\t; " + hex(line.address, 4) + "\n";
            break;
        case LineKind::data: put_data(out, line.address, line.length); break;
        }
        put_inner_names(out, line);
    }

    const SourceRequest &request_;
    const CodeMap &code_;
    const std::vector<std::uint8_t> &image_;
    const std::uint32_t limit_;  // the bytes that as31 can place
    std::vector<bool> line_start_;
    std::vector<std::uint32_t> covered_by_;  // the line start of each byte
    std::vector<bool> data_;
    std::map<std::uint32_t, Line> structural_;
    std::vector<Line> lines_;
    std::map<std::uint32_t, std::set<std::uint32_t>> uses_;
    std::map<std::uint32_t, std::string> names_;
};

}  // namespace

SourceText write_source(const SourceRequest &request, const CodeMap &code) {
    return Writer(request, code).write();
}
