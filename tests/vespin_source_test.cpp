// vespin-source end to end. Its source, assembled by as31, an assembler
// nobody here wrote, gives back exactly the image: real firmware, every
// opcode, seeded random bytes, images cut inside an instruction, and a
// program with vectors, a jump table, strings and a table of addresses.
// Then what the source shows, the control file, and the faults of the
// command line, each with its status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "listing.h"
#include "run_tool.h"
#include "same_bytes.h"

namespace {

const char firmware_dir[] = "/usr/share/sigrok-firmware";

// What a tool wrote, with the CR that a Windows host puts before each LF
// taken out.
std::string unix_text(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// The sample program of tests/firmware, assembled by as31 into `dir`'s
// sample.bin: 147 bytes, whose table of handlers is at 0083.
bool assemble_sample(const std::string &as31, const TempDir &dir) {
    std::string source;
    return read_file(TEST_DATA_DIR "/firmware/source_sample.asm", source) &&
           write_file(dir.file("sample.asm"), source) &&
           run_tool(as31, {"-Fbin", "sample.asm"}, dir.path()).exit_status == 0;
}
const char sample_control[] =
    "# the sample's names\n"
    "label 0030 main\n"
    "comment 0030 The program starts here.\n"
    "words 0083 2   # handler0, handler1\n"
    "entry 0000 boot\n"
    "label 0031 inside\n";

class VespinSource : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOL(as31, "as31", "as31");
        as31_ = as31;
        ASSERT_FALSE(dir_.path().empty());
    }

    // vespin-source on image.bin, holding `image`, with `args` before its
    // name; the run must succeed and its source must assemble into the
    // image, but for a byte at FFFF. Gives the source.
    std::string expect_round_trip(const std::string &image, const std::vector<std::string> &args = {}) {
        if (!write_file(dir_.file("image.bin"), image)) {
            ADD_FAILURE() << "cannot write the image";
            return "";
        }
        std::vector<std::string> words = args;
        words.push_back("image.bin");
        const ToolRun run = run_tool(Tool::vespin_source, words, dir_.path());
        EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
        if (image.size() < 0x10000) {
            EXPECT_EQ(run.stderr_bytes, "");
        }
        const std::string source = unix_text(run.stdout_bytes);
        EXPECT_TRUE(write_file(dir_.file("image.asm"), run.stdout_bytes));
        std::remove(dir_.file("image.bin.out").c_str());
        const ToolRun assembly = run_tool(as31_, {"-Fbin", "-Oimage.out", "image.asm"}, dir_.path());
        EXPECT_EQ(assembly.exit_status, 0) << "as31 refused the source:\n" << assembly.stdout_bytes;
        std::string assembled;
        EXPECT_TRUE(read_file(dir_.file("image.out"), assembled) || image.empty());
        EXPECT_TRUE(same_bytes(assembled, image.substr(0, 0xffff)));
        return source;
    }

    std::string as31_;
    TempDir dir_;
};

TEST_F(VespinSource, FirmwareOfOtherProjectsReassembles) {
    std::vector<std::string> files;
    for (const std::string &name : list_dir(firmware_dir))
        if (name.rfind("fx2lafw-", 0) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, ".fw") == 0)
            files.push_back(std::string(firmware_dir) + "/" + name);
    if (files.empty()) SKIP_OR_FAIL("no FX2 firmware: install Debian package sigrok-firmware-fx2lafw");
    files.push_back(TEST_DATA_DIR "/../examples/blink.bin");
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::string image;
        ASSERT_TRUE(read_file(file, image));
        expect_round_trip(image);
    }
}

// Pseudo-random bytes from a fixed seed (a linear congruential generator).
std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += char(seed >> 24);
    }
    return bytes;
}

TEST_F(VespinSource, EveryOpcodeRandomBytesAndCutImagesReassemble) {
    // Every opcode, with operand bytes far apart, at an entry of its own:
    // every operand form is written, and relative targets land inside
    // other instructions. NOPs fill each instruction out to 4 bytes, so that
    // the code that falls through overlaps no other.
    std::string every;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const std::string instruction = {char(opcode), char(0x7f), char(0x80)};
        every += instruction.substr(0, lookup_opcode(std::uint8_t(opcode)).byte_count);
        every.resize((every.size() + 3) & ~std::size_t(3), '\0');
    }
    std::string control;
    for (std::size_t at = 0; at < every.size(); at += 4) {
        char line[32];
        std::snprintf(line, sizeof line, "entry %04zx\n", at);
        control += line;
    }
    ASSERT_TRUE(write_file(dir_.file("every.ctl"), control));
    const std::string source = expect_round_trip(every, {"--control", "every.ctl"});
    EXPECT_NE(source.find("\t.byte 0xA5\t; 0294 A5h is no instruction\n"), std::string::npos);

    const struct {
        const char *what;
        std::string image;
        std::vector<std::string> args;
    } cases[] = {
        {"4 KiB of random bytes", random_bytes(4096, 1), {}},
        {"4 KiB from one entry alone", random_bytes(4096, 2), {"--no-vectors", "--entry", "0x100"}},
        {"64 KiB less one byte", random_bytes(0xffff, 3), {}},
        {"an LJMP cut after its first byte", std::string("\x02", 1), {}},
        {"an LCALL cut after its second byte", std::string("\x00\x12\x00", 3), {}},
        {"no byte at all", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_round_trip(c.image, c.args);
    }
    const std::string cut = expect_round_trip(std::string("\x00\x12\x00", 3));
    EXPECT_NE(cut.find("\t.byte 0x12, 0x00\t; 0001 LCALL cut by the end of the image\n"), std::string::npos) << cut;
}

// as31 cannot place a byte at FFFF: that byte is a comment, a warning says
// so, and the status is still 0.
TEST_F(VespinSource, TheByteAtFfffIsACommentWithAWarning) {
    const std::string image = random_bytes(0x10000, 4);
    // Names, entries and comments there change nothing of that.
    ASSERT_TRUE(write_file(dir_.file("last.ctl"), "label FFFF last\nentry FFFF\ncomment FFFF the end\nentry FFFE\n"));
    expect_round_trip(image, {"--control", "last.ctl"});
    const std::string source = expect_round_trip(image);
    char last[64];
    std::snprintf(last, sizeof last, "; FFFF: 0x%02X is left out: as31 cannot place a byte at FFFF\n",
                  unsigned(std::uint8_t(image.back())));
    ASSERT_GE(source.size(), std::string(last).size());
    EXPECT_EQ(source.substr(source.size() - std::string(last).size()), last);
    const ToolRun run = run_tool(Tool::vespin_source, {"image.bin"}, dir_.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.stderr_bytes, console_text("vespin-source: warning: the byte at FFFF is written as a comment, "
                                             "since as31 cannot place a byte there\n"));
}

// The lines that show what the rule found in the sample program.
TEST_F(VespinSource, TheSampleShowsCodeDataNamesAndReferences) {
    ASSERT_TRUE(assemble_sample(as31_, dir_));
    std::string image;
    ASSERT_TRUE(read_file(dir_.file("sample.bin"), image));
    ASSERT_EQ(image.size(), 147u);
    ASSERT_TRUE(write_file(dir_.file("sample.ctl"), sample_control));
    const std::string source = expect_round_trip(image, {"--control", "sample.ctl"});
    const char *const shown[] = {
        // The image's name as given, once, and its size; one .org.
        "; image.bin: 147 bytes, as vespin-source writes them for as31\n\t.org 0x0000\nboot:\n\tljmp main\t; 0000\n",
        // An entry's name wins over the vector's; other vectors keep theirs.
        "vec_int0:\n\tljmp L008E\t; 0003\n",
        // The comment and the label line, with every use of the label.
        "; The program starts here.\nmain:\t; from 0000 004A 004E 0054 0059\n\tmov SP, #0x60\t; 0030\n"
        "\t.equ inside, main+1\n",
        // MOV DPTR names its data; the jump table after JMP @A+DPTR is code,
        // and so are its targets.
        "\tmov dptr, #D006A\t; 0033\n",
        "\tmov dptr, #L0040\t; 003B\n\trl a\t; 003E\n\tjmp @a+dptr\t; 003F\nL0040:\t; from 003B\n"
        "\tajmp L0048\t; 0040\n\tajmp L004C\t; 0042\n\tajmp L0050\t; 0044\n\tajmp L0056\t; 0046\n"
        "L0048:\t; from 0040\n\tsetb P1.0\t; 0048\n",
        // The manuals' bit names where as31 has them, SFR.n where it has
        // none, and the complemented bit.
        "\tclr P1.1\t; 004C\n",
        "\torl c, /ACC.7\t; 0050\n\tmov P1.2, c\t; 0052\n",
        "\tmov SBUF, a\t; 005F\nL0061:\t; from 0061\n\tjnb TI, L0061\t; 0061\n",
        // After RET: the string, its quote and backslash escaped, then the
        // bytes around it; A5h that nothing reaches is data.
        "\tret\t; 0069\nD006A:\t; from 0033\n\t.byte \"Hello, \\\"8051\\\" \\\\ world\"\t; 006A\n"
        "\t.byte 0x0D, 0x0A, 0x00, 0xA5\t; 007F\n",
        // The table of words: each an entry point, each written by name.
        "D0083:\t; from 0056\n\t.word L0087\t; 0083\n\t.word L008A\t; 0085\nL0087:\t; from 0083\n"
        "\tcpl T0\t; 0087\n\tret\t; 0089\nL008A:\t; from 0085 008A\n\tdjnz 0x30, L008A\t; 008A\n",
        "L008E:\t; from 0003\n\tpush PSW\t; 008E\n\tpop PSW\t; 0090\n\treti\t; 0092\n",
    };
    for (const char *text : shown) EXPECT_NE(source.find(text), std::string::npos) << text << "\nin\n" << source;
    EXPECT_EQ(source.back(), '\n');
}

// Many uses of one label continue on lines of their own.
TEST_F(VespinSource, LongListsOfUsesContinue) {
    std::string image("\x80\x00", 2);  // SJMP to the next instruction
    for (int i = 0; i < 10; ++i) image += std::string("\x12\x00\x40", 3);  // LCALL 0040
    image.resize(0x40, '\0');
    image += "\x22";
    const std::string source = expect_round_trip(image);
    EXPECT_NE(source.find("L0040:\t; from 0002 0005 0008 000B 000E 0011 0014 0017\n; from 001A 001D\n\tret\t; 0040\n"),
              std::string::npos)
        << source;
}

TEST_F(VespinSource, ControlLinesThatAreRefusedNameTheirLine) {
    ASSERT_TRUE(assemble_sample(as31_, dir_));
    const struct {
        std::string control;
        std::string message;
    } cases[] = {
        {"bogus 0000\n", "line 1: unknown line bogus: entry, label, comment, words or # are known"},
        {"# names\nlabel 0030 add\n", "line 2: add is a word that as31 keeps for itself"},
        {"label 0030 Sbuf\n", "line 1: Sbuf is a word that as31 keeps for itself"},
        {"label 0030 T2EX\n", "line 1: T2EX is a word that as31 keeps for itself"},
        {"label 0030 1st\n", "line 1: 1st is not an as31 symbol: letters, digits and _, not a digit first"},
        {"label 0030 go-on\n", "line 1: go-on is not an as31 symbol: letters, digits and _, not a digit first"},
        {"label 0030 L0040\n", "line 1: L0040 has the form of a name that vespin-source makes for another address"},
        {"entry 0040 entry_0030\n",
         "line 1: entry_0030 has the form of a name that vespin-source makes for another address"},
        {"label 0030 vec_main\n", "line 1: vec_main has the form of a vector's name, which only that vector may have"},
        {"label 0030 Main\nlabel 0040 MAIN\n", "line 2: MAIN is given to 0030 already"},
        {"label 0030 one\nlabel 0030 two\n", "line 2: 0030 is named one already"},
        {"entry 0093\n", "line 1: 0093 lies outside the image of 147 bytes"},
        {"entry 12345\n", "line 1: 12345 is not an address 0000 to FFFF"},
        {"entry\n", "line 1: entry needs an address and may have a name"},
        {"label 0030\n", "line 1: label needs an address and a name"},
        {"words 0083 0\n", "line 1: 0 is not a count of words, 1 or more"},
        {"words 0090 2\n", "line 1: the table of 2 words runs past the end of the image"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(write_file(dir_.file("bad.ctl"), c.control));
        const ToolRun run = run_tool(Tool::vespin_source, {"--control", "bad.ctl", "sample.bin"}, dir_.path());
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_EQ(unix_text(run.stderr_bytes), "vespin-source: bad.ctl " + c.message + "\n");
    }
}

// One line on standard error that names the culprit, nothing on standard
// output: status 2 for the command line, 1 for a file or a value.
TEST_F(VespinSource, CommandLineFaultsGiveTheirStatus) {
    ASSERT_TRUE(assemble_sample(as31_, dir_));
    ASSERT_TRUE(write_file(dir_.file("large.bin"), std::string(0x10001, '\0')));
    const std::string usage =
        " (usage: vespin-source [--no-vectors] [--entry ADDR]... [--control FILE] IMAGE)";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "no image given" + usage},
        {{"--bogus", "sample.bin"}, 2, "unknown option --bogus" + usage},
        {{"-x", "sample.bin"}, 2, "unknown option -x" + usage},
        {{"sample.bin", "--entry"}, 2, "--entry needs a value" + usage},
        {{"--entry", "12g4", "sample.bin"}, 2, "--entry 12g4 is not an address 0000 to FFFF" + usage},
        {{"--entry=0x10000", "sample.bin"}, 2, "--entry 0x10000 is not an address 0000 to FFFF" + usage},
        {{"sample.bin", "other.bin"}, 2, "two images given, sample.bin and other.bin" + usage},
        {{"--control"}, 2, "--control needs a value" + usage},
        {{"missing.bin"}, 1, "cannot open the image missing.bin: No such file or directory"},
        {{"--control", "missing.ctl", "sample.bin"}, 1, "cannot open the control file missing.ctl: No such file or directory"},
        {{"large.bin"}, 1, "large.bin holds more than 65,536 bytes, the 8051's program memory"},
        {{"--entry", "0x93", "sample.bin"}, 1, "entry 0093 lies outside the image of 147 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = run_tool(Tool::vespin_source, c.args, dir_.path());
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.stdout_bytes, "");
        EXPECT_EQ(unix_text(run.stderr_bytes), "vespin-source: " + c.message + "\n");
    }
    // Entries in either form, and the options in any order, give one source.
    const ToolRun one = run_tool(Tool::vespin_source, {"--entry", "0x8E", "--entry=87", "sample.bin"}, dir_.path());
    const ToolRun other = run_tool(Tool::vespin_source, {"sample.bin", "--entry", "0087", "--entry", "008e"}, dir_.path());
    EXPECT_EQ(one.exit_status, 0);
    EXPECT_EQ(one.stdout_bytes, other.stdout_bytes);
}

// What a user asks of any command: its usage with the control file's lines,
// its version, and an image whose name begins with "-" after "--".
TEST_F(VespinSource, HelpVersionAndTheEndOfTheOptions) {
    ASSERT_TRUE(assemble_sample(as31_, dir_));
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"sample.bin", "--help"}}) {
        const ToolRun help = run_tool(Tool::vespin_source, args, dir_.path());
        EXPECT_EQ(help.exit_status, 0);
        EXPECT_EQ(help.stderr_bytes, "");
        EXPECT_EQ(help.stdout_bytes.rfind(console_text("Usage: vespin-source [--no-vectors] [--entry ADDR]... "
                                                       "[--control FILE] [--] IMAGE\n"), 0), 0u);
        for (const char *line : {"  --help ", "  --version ", "  --  ", "  entry ADDR [NAME] ", "  label ADDR NAME ",
                                 "  comment ADDR TEXT ", "  words ADDR COUNT "})
            EXPECT_NE(help.stdout_bytes.find(line), std::string::npos) << line;
    }
    const ToolRun version = run_tool(Tool::vespin_source, {"--version"}, dir_.path());
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.stdout_bytes, console_text("vespin-source (vespin-plovan) " VESPIN_VERSION "\n"));
    EXPECT_EQ(version.stderr_bytes, "");

    std::string image;
    ASSERT_TRUE(read_file(dir_.file("sample.bin"), image));
    ASSERT_TRUE(write_file(dir_.file("-dash.bin"), image));
    const ToolRun plain = run_tool(Tool::vespin_source, {"sample.bin"}, dir_.path());
    const ToolRun dashed = run_tool(Tool::vespin_source, {"--", "-dash.bin"}, dir_.path());
    ASSERT_EQ(plain.exit_status, 0);
    EXPECT_EQ(dashed.exit_status, 0);
    EXPECT_EQ(dashed.stderr_bytes, "");
    const std::size_t first_line = plain.stdout_bytes.find('\n');
    EXPECT_EQ(dashed.stdout_bytes.substr(dashed.stdout_bytes.find('\n')), plain.stdout_bytes.substr(first_line));
    EXPECT_EQ(dashed.stdout_bytes.rfind("; -dash.bin: ", 0), 0u);
    // Past "--" every word is an image, an option's name too.
    const ToolRun two = run_tool(Tool::vespin_source, {"--", "-dash.bin", "--help"}, dir_.path());
    EXPECT_EQ(two.exit_status, 2);
    EXPECT_EQ(unix_text(two.stderr_bytes), "vespin-source: two images given, -dash.bin and --help (usage: vespin-source "
                                           "[--no-vectors] [--entry ADDR]... [--control FILE] IMAGE)\n");
}

TEST_F(VespinSource, AFailedWriteGivesStatus1) {
    ASSERT_TRUE(assemble_sample(as31_, dir_));
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const ToolRun run = run_tool_into(Tool::vespin_source, {"sample.bin"}, dir_.path(), full);
    close(full);
    EXPECT_EQ(run.exit_status, 1);
}

}  // namespace
