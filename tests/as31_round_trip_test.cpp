// The listing reassembles to the image: vespin lists an image, the listing
// is translated to as31 source (listing_to_as31), and as31, an assembler
// nobody here wrote, must give back exactly the listed bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "listing.h"
#include "run_tool.h"
#include "same_bytes.h"

namespace {

// Where Debian's sigrok-firmware-fx2lafw puts its raw FX2 images.
const char firmware_dir[] = "/usr/share/sigrok-firmware";

// as31 refuses to let its location counter reach 10000h, so the last byte
// it can place is at FFFEh.
const std::size_t as31_address_limit = 0xffff;

// The opcodes whose instructions have a relative target.
std::vector<int> find_relative_opcodes() {
    std::vector<int> found;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const DecodedInstruction decoded = decode_instruction(0, std::uint8_t(opcode), 0, 0);
        for (int i = 0; i < decoded.operand_count; ++i)
            if (decoded.operands[i].kind == OperandKind::relative) found.push_back(opcode);
    }
    return found;
}
const std::vector<int> relative_opcodes = find_relative_opcodes();

// Appends one whole instruction, taking as many of the operand bytes as the
// opcode's length asks for.
void put_instruction(std::string &image, int opcode, int second, int third) {
    int length = lookup_opcode(std::uint8_t(opcode)).byte_count;
    image += char(opcode);
    if (length > 1) image += char(second);
    if (length > 2) image += char(third);
}

// A relative jump keeps its displacement in its last byte.
void put_relative(std::string &image, int opcode, int displacement) {
    if (lookup_opcode(std::uint8_t(opcode)).byte_count == 2)
        put_instruction(image, opcode, displacement, 0);
    else
        put_instruction(image, opcode, 0x2f, displacement);
}

std::size_t relative_block_length() {
    std::string block;
    for (int opcode : relative_opcodes) put_relative(block, opcode, 0);
    return block.size();
}

// Every opcode in several sweeps with the operand bytes at their extremes,
// then varied bytes up to FFFEh. Relative targets cross FFFFh backwards at
// the start and forwards at the end; AJMP and ACALL stand at the end of 2 KB
// pages from 1000h on, where the next instruction lies in the next page.
std::string every_opcode_image() {
    std::string image;
    for (int opcode : relative_opcodes) put_relative(image, opcode, 0x80);
    const int operand_pairs[][2] = {{0x00, 0x00}, {0x7f, 0x80}, {0x80, 0x7f}, {0xff, 0xff},
                                    {0x05, 0xfe}, {0xff, 0x00}, {0x01, 0x81}, {0x20, 0x7e}};
    for (const auto &pair : operand_pairs)
        for (int opcode = 0; opcode < 256; ++opcode) put_instruction(image, opcode, pair[0], pair[1]);
    std::size_t tail_start = as31_address_limit - relative_block_length();
    std::uint32_t state = 1;
    auto next_byte = [&state] {
        state = state * 1664525u + 1013904223u;
        return int(state >> 24);
    };
    int opcode = 0;
    int page = 0;
    while (image.size() + 3 <= tail_start) {
        std::size_t in_page = image.size() % 0x800;
        if (in_page == 0x7fc || in_page == 0x7fd) {
            image.append(0x7fe - in_page, '\0');
            in_page = 0x7fe;
        }
        if (in_page == 0x7fe) {
            put_instruction(image, 0x01 + 0x10 * (page++ % 16), next_byte(), 0);
            continue;
        }
        int second = next_byte();
        put_instruction(image, opcode, second, next_byte());
        opcode = (opcode + 1) % 256;
    }
    image.append(tail_start - image.size(), '\0');
    for (int opcode : relative_opcodes) put_relative(image, opcode, 0x7f);
    return image;
}

// Reads as31's byte format, "ADDR: BB" a line, into an image from 0000h.
// An address given twice, or one left out below the highest, is an error.
bool read_byte_output(const std::string &text, std::string &image, std::string &error) {
    std::vector<int> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        unsigned address, value;
        char tail;
        if (line.size() != 8 || std::sscanf(line.c_str(), "%4X: %2X%c", &address, &value, &tail) != 2) {
            error = "unexpected line: " + line;
            return false;
        }
        if (bytes.size() <= address) bytes.resize(address + 1, -1);
        if (bytes[address] >= 0) {
            error = "address assembled twice: " + line;
            return false;
        }
        bytes[address] = int(value);
    }
    image.clear();
    for (std::size_t address = 0; address < bytes.size(); ++address) {
        if (bytes[address] < 0) {
            error = "no byte assembled at " + std::to_string(address);
            return false;
        }
        image += char(bytes[address]);
    }
    return true;
}

class As31RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOL(as31, "as31", "as31");
        as31_ = as31;
    }

    // Lists `image`, translates the listing, assembles it and requires the
    // assembled bytes to be the image. Adds the number of listing lines to
    // `lines`.
    void expect_round_trip(const std::string &image, long &lines) {
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(write_file(dir.file("image.bin"), image));
        ToolRun listing = run_tool(Tool::vespin, {"image.bin"}, dir.path());
        ASSERT_EQ(listing.exit_status, 0);
        ASSERT_TRUE(write_file(dir.file("image.lst"), listing.stdout_bytes));
        ToolRun source = run_tool(LISTING_TO_AS31_PATH, {"image.lst"}, dir.path());
        ASSERT_EQ(source.exit_status, 0) << "listing_to_as31 could not translate the listing";
        ASSERT_TRUE(write_file(dir.file("image.asm"), source.stdout_bytes));
        ToolRun assembly = run_tool(as31_, {"-Fbyte", "-Oimage.out", "image.asm"}, dir.path());
        ASSERT_EQ(assembly.exit_status, 0) << "as31 refused the translated listing";
        std::string output, assembled, error;
        ASSERT_TRUE(read_file(dir.file("image.out"), output));
        ASSERT_TRUE(read_byte_output(output, assembled, error)) << error;
        EXPECT_TRUE(same_bytes(assembled, image));
        for (std::size_t i = 0; i + 1 < source.stdout_bytes.size(); ++i)
            if (source.stdout_bytes.compare(i, 6, "\t.org ") == 0) ++lines;
    }

    void report(const char *name, long value) {
        RecordProperty(name, int(value));
        std::cout << "[ as31     ] " << name << ": " << value << std::endl;
    }

    std::string as31_;
};

TEST_F(As31RoundTrip, EveryOpcodeWithVariedOperands) {
    std::string image = every_opcode_image();
    ASSERT_EQ(image.size(), as31_address_limit);
    long lines = 0;
    expect_round_trip(image, lines);
    report("listing_lines", lines);
}

TEST_F(As31RoundTrip, FirmwareOfOtherProjects) {
    std::vector<std::string> files;
    for (const std::string &name : list_dir(firmware_dir))
        if (name.rfind("fx2lafw-", 0) == 0 && name.size() > 3 &&
            name.compare(name.size() - 3, 3, ".fw") == 0)
            files.push_back(name);
    if (files.empty()) SKIP_OR_FAIL("no FX2 firmware: install Debian package sigrok-firmware-fx2lafw");
    long lines = 0;
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        std::string image;
        ASSERT_TRUE(read_file(std::string(firmware_dir) + "/" + name, image));
        ASSERT_FALSE(image.empty());
        expect_round_trip(image, lines);
    }
    report("firmware_files", long(files.size()));
    report("listing_lines", lines);
}

}  // namespace
