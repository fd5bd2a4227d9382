// The code rule: code is exactly what the entry points reach through
// fall-through, branches, jumps, calls and the jump tables of JMP @A+DPTR;
// every other byte is data.
#include "source_writer.h"

namespace {

// The opcodes that the rule names by their encoding.
constexpr std::uint8_t mov_dptr = 0x90;
constexpr std::uint8_t jmp_a_dptr = 0x73;
// The most entries of a jump table.
constexpr int largest_jump_table = 256;
// How far after MOV DPTR,#T a JMP @A+DPTR makes T a jump table.
constexpr int jump_table_reach = 3;

class Tracer {
public:
    explicit Tracer(const SourceRequest &request)
        : image_(request.image), queued_(request.image.size(), 0) {
        map_.instruction_start.assign(image_.size(), 0);
        map_.in_word_table.assign(image_.size(), 0);
        for (const auto &[start, count] : request.word_tables)
            for (std::uint32_t at = start; at < start + 2 * count; ++at) map_.in_word_table[at] = 1;
    }

    void add(std::uint32_t address) {
        if (address >= image_.size() || queued_[address]) return;
        queued_[address] = 1;
        work_.push_back(address);
    }

    CodeMap run() {
        while (!work_.empty()) {
            const std::uint32_t address = work_.back();
            work_.pop_back();
            follow(address);
        }
        return map_;
    }

private:
    // The instruction at `address`, or false when the image's end or a
    // table of words cuts it.
    bool decode_at(std::uint32_t address, DecodedInstruction &decoded) const {
        if (map_.in_word_table[address]) return false;
        decoded = decode_in_image(image_, address);
        for (std::uint32_t at = address + 1; at < address + decoded.length; ++at)
            if (at >= image_.size() || map_.in_word_table[at]) return false;
        return true;
    }

    void follow(std::uint32_t address) {
        DecodedInstruction decoded;
        if (!decode_at(address, decoded)) {
            // An instruction that the end of the image cuts is shown as such,
            // in data; one that runs into a table of words is not.
            if (!map_.in_word_table[address]) map_.instruction_start[address] = 1;
            return;
        }
        map_.instruction_start[address] = 1;
        const std::uint32_t next = address + decoded.length;
        std::uint32_t target = image_.size();
        for (int i = 0; i < decoded.operand_count; ++i)
            if (reaches_code(decoded.operands[i].kind)) target = decoded.operands[i].target;
        switch (decoded.flow) {
        case Flow::falls_through:
            if (image_[address] == mov_dptr) jump_table_after(next, decoded.operands[1].value);
            add(next);
            break;
        case Flow::conditional_branch:
        case Flow::call:
            add(target);
            add(next);
            break;
        case Flow::jump: add(target); break;
        default: break;
        }
    }

    // MOV DPTR,#table, then within three straight-line instructions from
    // `from` JMP @A+DPTR: the run of jumps at `table` is code.
    void jump_table_after(std::uint32_t from, std::uint32_t table) {
        std::uint32_t at = from;
        for (int step = 0; step < jump_table_reach; ++step) {
            DecodedInstruction decoded;
            if (at >= image_.size() || !decode_at(at, decoded)) return;
            if (image_[at] == jmp_a_dptr) break;
            if (decoded.flow != Flow::falls_through || step + 1 == jump_table_reach) return;
            at += decoded.length;
        }
        std::uint32_t entry = table;
        for (int count = 0; count < largest_jump_table && entry < image_.size() && !queued_[entry]; ++count) {
            DecodedInstruction decoded;
            if (!decode_at(entry, decoded) || decoded.flow != Flow::jump) return;
            add(entry);
            entry += decoded.length;
        }
    }

    const std::vector<std::uint8_t> &image_;
    std::vector<std::uint8_t> queued_;
    std::vector<std::uint32_t> work_;
    CodeMap map_;
};

}  // namespace

CodeMap trace_code(const SourceRequest &request) {
    Tracer tracer(request);
    if (request.vectors)
        for (std::uint32_t address : vector_addresses) tracer.add(address);
    for (std::uint32_t address : request.entries) tracer.add(address);
    for (const auto &[start, count] : request.word_tables)
        for (std::uint32_t item = 0; item < count; ++item) {
            const std::uint32_t at = start + 2 * item;
            tracer.add(std::uint32_t(request.image[at]) << 8 | request.image[at + 1]);
        }
    return tracer.run();
}
