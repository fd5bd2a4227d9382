// End-to-end tests of the disassembler: the built vespin, its stdout bytes
// and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_tool.h"
#include "same_bytes.h"
#include "vespin_banner.h"

namespace {

// Lists `image`, stored as file "image" in a fresh directory.
ToolRun run_vespin_on(const std::string &image) {
    TempDir dir;
    if (!write_file(dir.file("image"), image)) {
        ADD_FAILURE() << "cannot write the image";
        // Status -1 makes the status check in listing_of fail as well, and the empty output then
        // yields an empty listing.
        return {"", -1, ""};
    }
    // The tool gets the bare name and the directory is passed apart, so the input line reads
    // "image" in each run and listing_of can compare against a fixed head.
    return run_tool(Tool::vespin, {"image"}, dir.path());
}

// The listing lines of a run, after the banner and input line, as they
// reach standard output.
std::string listing_of(const std::string &image) {
    ToolRun run = run_vespin_on(image);
    // EXPECT rather than ASSERT: gtest's fatal macros return without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.stderr_bytes, "");
    std::string head = console_text(announce("image"));
    EXPECT_EQ(run.stdout_bytes.compare(0, head.size(), head), 0);
    // substr throws when its start lies past the end; the min turns output shorter than the head
    // into an empty listing.
    return run.stdout_bytes.substr(std::min(head.size(), run.stdout_bytes.size()));
}

TEST(VespinListing, ListsTheSixInstructionExample) {
    // The jump at 0006 counts from the instruction after it: 80 fe gives 0008 - 2 = 0006, a jump
    // to itself.
    std::string image = bytes({0x02, 0x00, 0x30, 0x74, 0x41, 0x00, 0x80, 0xfe, 0xa5, 0x90, 0x41, 0x42});
    EXPECT_EQ(listing_of(image), console_text(
              "0000  020030   0       LJMP 0030\n"
              "0003  7441   tA        MOV A,#41\n"
              "0005  00               NOP\n"
              "0006  80fe             SJMP 0006\n"
              "0008  a5               RESERVED!!!!!!!!\n"
              "0009  904142  AB       MOV DPTR, #4142\n"));
}

// Instructions placed at an address by NOPs before them: the last line of
// the listing must show exactly the given bytes and text.
TEST(VespinListing, EdgeCaseTextsAtTheirAddresses) {
    struct Case {
        // Also the number of NOP bytes put before `code`.
        unsigned address;
        std::string code;
        const char *text;
    };
    // Relative offsets are signed, count from the next instruction and wrap at 16 bits: 80 80 at
    // 0000 gives 0002 - 80h = ff82, and 80 10 at fffe gives 0000 + 10h = 0010. After a three-byte
    // branch the base is three on, so b4 0d 80 at fff0 gives fff3 - 80h = ff73. In 85 e0 30 the
    // source byte comes first, while the text names the destination first.
    const Case cases[] = {
        {0x0100, bytes({0x80, 0xfe}), "SJMP 0100"},
        {0x1000, bytes({0x10, 0x20, 0x05}), "JBC !20,1008"},
        {0x0000, bytes({0x80, 0x80}), "SJMP ff82"},
        {0xfffe, bytes({0x80, 0x10}), "SJMP 0010"},
        {0xfffe, bytes({0x40, 0x00}), "JC 0000"},
        {0x0000, bytes({0x80, 0x7f}), "SJMP 0081"},
        {0x0010, bytes({0xd8, 0xfe}), "DJNZ R0,0010"},
        {0x0200, bytes({0xbf, 0x41, 0xfd}), "CJNE R7, #41,0200"},
        {0xfff0, bytes({0xb4, 0x0d, 0x80}), "CJNE A,#0d,ff73"},
        {0x3000, bytes({0xe1, 0x23}), "AJMP 0723"},
        {0x0000, bytes({0xe1, 0x23}), "AJMP 0723"},
        {0x0000, bytes({0x01, 0x80}), "AJMP 0080"},
        {0x0800, bytes({0x11, 0x80}), "ACALL 0080"},
        {0x0000, bytes({0xf1, 0xff}), "ACALL 07ff"},
        {0x0000, bytes({0x02, 0x12, 0x34}), "LJMP 1234"},
        {0x0000, bytes({0x90, 0x00, 0x0f}), "MOV DPTR, #000f"},
        {0x0000, bytes({0x85, 0xe0, 0x30}), "MOV [30],[e0]"},
        {0x0000, bytes({0x88, 0x05}), "MOV [ 5],R0"},
        {0x0000, bytes({0x8f, 0x10}), "MOV [10],R7"},
        {0x0000, bytes({0x75, 0x81, 0x07}), "MOV [81],#07"},
        {0x0000, bytes({0xa0, 0x93}), "ORL C,!93"},
        {0x0000, bytes({0x72, 0x93}), "ORL C,!93"},
        {0x0000, bytes({0x24, 0xff}), "ADD A #ff"},
        {0x0000, bytes({0x35, 0x20}), "ADDC A,[20]"},
        {0x0000, bytes({0x74, 0xff}), "MOV A,#ff"},
        {0x0000, bytes({0xa5}), "RESERVED!!!!!!!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string listing = listing_of(std::string(c.address, '\0') + c.code);
        // Without this, size() - 2 below would wrap round on an empty listing.
        ASSERT_GE(listing.size(), 24u);
        // Starting at size() - 2 passes over the final newline and finds the one that ends the
        // line before. A case at address 0000 has a single line, so the search gives npos and the
        // line starts at 0.
        std::size_t start = listing.rfind('\n', listing.size() - 2);
        std::string line = listing.substr(start == std::string::npos ? 0 : start + 1);
        char address[5];
        std::snprintf(address, sizeof address, "%04x", c.address);
        std::string hex;
        // The bytes must be unsigned: a signed 80h would widen to ffffff80, and the three-byte
        // buffer would keep only "ff".
        for (unsigned char b : c.code) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", b);
            hex += digits;
        }
        EXPECT_EQ(line.substr(0, 4), address);
        EXPECT_EQ(line.substr(6, 6), hex + std::string(6 - hex.size(), ' '));
        // The text starts at column 23; the character column before it is not compared here.
        EXPECT_EQ(line.substr(23), console_text(std::string(c.text) + "\n"));
    }
}

// Every opcode with varied operand bytes, against a listing checked by hand.
TEST(VespinListing, AllOpcodesMatchTheGoldenListing) {
    std::string image;
    for (int op = 0; op < 256; ++op) {
        image.push_back(char(op));
        // The conversion to char keeps the low byte. Opcode 02 gets 2 * 37 + 11h = 5b here and 2 *
        // 91 + 80h = 136h, kept as 36, below.
        image.push_back(char(op * 37 + 0x11));
        image.push_back(char(op * 91 + 0x80));
    }
    // Drop the operand bytes that each opcode does not take, as the golden
    // image holds only whole instructions.
    std::string golden;
    ASSERT_TRUE(read_file(TEST_DATA_DIR "/golden/all_opcodes.lst", golden));
    std::string packed;
    std::size_t line_start = 0;
    for (int op = 0; op < 256; ++op) {
        std::size_t end = golden.find('\n', line_start);
        ASSERT_NE(end, std::string::npos);
        // Line `op` of the golden file must belong to opcode `op`. Its hex digits start at column
        // 6, so a blank at column 8 means one byte and a blank at column 10 two. For opcode 02,
        // "025b36" fills both, and three bytes are copied from offset 6.
        int length = golden[line_start + 10] == ' ' ? (golden[line_start + 8] == ' ' ? 1 : 2) : 3;
        packed.append(image, std::size_t(op) * 3, std::size_t(length));
        line_start = end + 1;
    }
    EXPECT_TRUE(same_bytes(listing_of(packed), console_text(golden)));
}

// On Windows a text-mode read would stop at 1a, losing what follows it in the third image.
TEST(VespinListing, ControlBytesAreOrdinaryImageBytes) {
    EXPECT_EQ(listing_of(bytes({0x1a})), console_text("0000  1a               DEC R2\n"));
    EXPECT_EQ(listing_of(bytes({0x00})), console_text("0000  00               NOP\n"));
    EXPECT_EQ(listing_of(bytes({0x0d, 0x1a, 0x0a, 0x74, 0x0a, 0x75, 0x0d, 0x1a, 0x04})), console_text(
              "0000  0d               INC R5\n"
              "0001  1a               DEC R2\n"
              "0002  0a               INC R2\n"
              "0003  740a   t         MOV A,#0a\n"
              "0005  750d1a u         MOV [0d],#1a\n"
              "0008  04               INC A\r\n"));
}

TEST(VespinListing, CharacterColumnShowsOnlyPrintableBytes) {
    // 20 and 7e are the ends of the printable range; 1f, 7f, 80 and ff lie outside it and leave
    // blanks.
    EXPECT_EQ(listing_of(bytes({0x75, 0x20, 0x7e, 0x75, 0x1f, 0x7f, 0x75, 0x80, 0xff})), console_text(
              "0000  75207e u ~       MOV [20],#7e\n"
              "0003  751f7f u         MOV [1f],#7f\n"
              "0006  7580ff u         MOV [80],#ff\n"));
}

TEST(VespinListing, AddressWrapsFromFfffToZero) {
    // The NOPs fill 0000 to fffd, so the jump takes the last two addresses and the byte after it
    // is listed at 0000 again.
    std::string listing = listing_of(std::string(0xfffe, '\0') + bytes({0x80, 0x10, 0x04}));
    std::string tail = console_text("fffd  00               NOP\n"
                       "fffe  8010             SJMP 0010\n"
                       "0000  04               INC A\r\n");
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
}

// Many times the output block: lines of three lengths, so that the block
// ends fall at many places within a line, and every byte must arrive once.
TEST(VespinListing, LongListingArrivesWhole) {
    std::string image;
    std::string expected;
    char line[128];
    // The 120000 bytes pass ffff once. 65536 is no multiple of 6, so the wrap falls inside a
    // round: the LJMP starts at ffff and the next NOP is at 0002.
    for (unsigned address = 0; address < 6 * 20000; address += 6) {
        image += bytes({0x00, 0x74, 0x41, 0x02, 0x5b, 0x36});
        // Each address is masked after its own addition, as a round can straddle the wrap.
        std::snprintf(line, sizeof line,
                      "%04x  00               NOP\n"
                      "%04x  7441   tA        MOV A,#41\n"
                      "%04x  025b36  [6       LJMP 5b36\n",
                      address & 0xffff, (address + 1) & 0xffff, (address + 3) & 0xffff);
        expected += line;
    }
    EXPECT_TRUE(same_bytes(listing_of(image), console_text(expected)));
}

// A missing byte reads as FFh and the counter moves on by the full length.
TEST(VespinListing, FileEndingInsideAnInstruction) {
    EXPECT_EQ(listing_of(bytes({0x00, 0x02, 0x12})), console_text("0000  00               NOP\n"
                                                                   "0001  0212ff           LJMP 12ff\n"));
    // The supplied ff is an offset of -1 from 0002, hence 0001; the JBC below counts from 0003 and
    // gives 0002.
    EXPECT_EQ(listing_of(bytes({0x80})), console_text("0000  80ff             SJMP 0001\n"));
    EXPECT_EQ(listing_of(bytes({0x10})), console_text("0000  10ffff           JBC !ff,0002\n"));
}

TEST(VespinCommandLine, NoArgumentWritesOnlyTheUsage) {
    ToolRun run = run_tool(Tool::vespin, {});
    EXPECT_EQ(run.stdout_bytes, console_text("Usage: VESPIN filename\r\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.stderr_bytes, "");
}

TEST(VespinCommandLine, ExtraArgumentsAreIgnored) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("a.bin"), bytes({0x74, 0x41})));
    ToolRun one = run_tool(Tool::vespin, {"a.bin"}, dir.path());
    // "missing" names no file and "-x" looks like an option, so opening or parsing either would
    // change the output or the status.
    ToolRun three = run_tool(Tool::vespin, {"a.bin", "missing", "-x"}, dir.path());
    EXPECT_EQ(one.stdout_bytes, console_text(announce("a.bin") + "0000  7441   tA        MOV A,#41\n"));
    EXPECT_EQ(three.stdout_bytes, one.stdout_bytes);
    EXPECT_EQ(three.exit_status, 0);
}

TEST(VespinCommandLine, NamesThatCannotBeListed) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("empty"), ""));
    struct Case {
        std::string name;
        std::string tail;
        int status;
    };
    // A failed open, of a folder too, is reported on standard output with status 1. An empty file
    // opens, lists nothing and counts as success.
    const Case cases[] = {
        {"missing.bin", "Unable to open missing.bin\n", 1},
        {".", "Unable to open .\n", 1},
        {"empty", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = run_tool(Tool::vespin, {c.name}, dir.path());
        EXPECT_EQ(run.stdout_bytes, console_text(announce(c.name) + c.tail));
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.stderr_bytes, "");
    }
}

}  // namespace
