// plovan's outputs handed to programs that nobody on this project wrote:
// Intel HEX files read by srecord's srec_cat and binutils' objcopy, and a PC
// expansion ROM booted by SeaBIOS under QEMU.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exe_fixture.h"
#include "run_tool.h"
#include "same_bytes.h"

namespace {

const char rom_text[] = "plovan option ROM ran\r\n";

// `count` bytes of every value, fixed from run to run.
std::string varied_bytes(size_t count) {
    std::string bytes;
    unsigned state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(char(state >> 16));
    }
    return bytes;
}

// A load image of 2,000 bytes: 1,000 varied bytes, 90h filling with a run of
// 00h in it, and the 99h AAh marker at offsets 1,998 and 1,999.
std::string marked_bytes() {
    std::string bytes = varied_bytes(1000);
    bytes.resize(1998, '\x90');
    std::fill(bytes.begin() + 1500, bytes.begin() + 1600, '\0');
    return bytes + "\x99\xaa";
}

// Runs plovan with `args` in `dir`; it must succeed, silently, and leave
// the file `output`, whose bytes are returned in `bytes`.
void convert(const TempDir &dir, const std::vector<std::string> &args, const std::string &output,
             std::string &bytes) {
    ToolRun run = run_tool(Tool::plovan, args, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.stdout_bytes;
    ASSERT_EQ(run.stdout_bytes, "");
    ASSERT_TRUE(read_file(dir.file(output), bytes)) << output;
    ASSERT_FALSE(bytes.empty()) << output;
}

// "plovan NAME SIZE" followed by `switches`.
std::vector<std::string> plovan_args(const char *name, const char *size,
                                     const std::vector<std::string> &switches) {
    std::vector<std::string> args{name, size};
    args.insert(args.end(), switches.begin(), switches.end());
    return args;
}

struct HexCase {
    const char *name;
    std::string load_image;
    const char *size;
    std::vector<std::string> switches;
};

void PrintTo(const HexCase &c, std::ostream *os) { *os << c.name; }

class HexReaders : public testing::TestWithParam<HexCase> {};

// One image converted twice, to IMAGE.ROM and with "/H" to IMAGE.HEX. Both
// readers must turn the HEX file into the .ROM bytes, and objcopy, given the
// .ROM, must write the HEX file byte for byte: it too writes 16-byte data
// records, ends every line with CR LF and adds no address record below
// 64 KB, so no normalisation is needed.
TEST_P(HexReaders, ReadTheHexFileAsTheRomBytes) {
    const HexCase &c = GetParam();
    REQUIRE_TOOL(srec_cat, "srec_cat", "srecord");
    REQUIRE_TOOL(objcopy, "objcopy", "binutils");

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(write_file(dir.file("IMAGE.EXE"), dos_executable(c.load_image)));
    std::vector<std::string> args = plovan_args("image", c.size, c.switches);
    std::string rom, hex_text;
    ASSERT_NO_FATAL_FAILURE(convert(dir, args, "IMAGE.ROM", rom));
    args.push_back("/H");
    ASSERT_NO_FATAL_FAILURE(convert(dir, args, "IMAGE.HEX", hex_text));

    ToolRun srec = run_tool(srec_cat, {"IMAGE.HEX", "-Intel", "-o", "-", "-Binary"}, dir.path());
    ASSERT_EQ(srec.exit_status, 0);
    EXPECT_TRUE(srec.stdout_bytes == rom) << "srec_cat reads other bytes";

    ToolRun to_binary =
        run_tool(objcopy, {"-I", "ihex", "-O", "binary", "IMAGE.HEX", "read.bin"}, dir.path());
    ASSERT_EQ(to_binary.exit_status, 0);
    std::string read_back;
    ASSERT_TRUE(read_file(dir.file("read.bin"), read_back));
    EXPECT_TRUE(read_back == rom) << "objcopy reads other bytes";

    ToolRun to_hex =
        run_tool(objcopy, {"-I", "binary", "-O", "ihex", "IMAGE.ROM", "written.hex"}, dir.path());
    ASSERT_EQ(to_hex.exit_status, 0);
    std::string written;
    ASSERT_TRUE(read_file(dir.file("written.hex"), written));
    EXPECT_TRUE(same_bytes(hex_text, written));
}

INSTANTIATE_TEST_SUITE_P(
    Images, HexReaders,
    testing::Values(HexCase{"HalfKilobyte", varied_bytes(300), "0.5", {}},
                    HexCase{"SignedEightKilobytes", varied_bytes(5000), "8", {"/S", "/C"}},
                    HexCase{"Full32Kilobytes", varied_bytes(40000), "32", {}},
                    HexCase{"AutoSized", varied_bytes(1000), "16", {"/A", "/S", "/C"}},
                    HexCase{"Trimmed", marked_bytes(), "8", {"/T", "/C"}}),
    [](const testing::TestParamInfo<HexCase> &info) { return std::string(info.param.name); });

struct BootCase {
    const char *name;
    std::vector<std::string> switches;
    size_t rom_length;
    bool add_checksum;
};

void PrintTo(const BootCase &c, std::ostream *os) { *os << c.name; }

class OptionRomBoot : public testing::TestWithParam<BootCase> {};

// The firmware in tests/firmware/debugcon_rom.asm, assembled by nasm into a
// DOS executable, converted to OPTROM.ROM and booted as an option ROM. With
// a checksum its text reaches the debug console; without one SeaBIOS skips
// the ROM. SeaBIOS's own log (port 402h) ends the run: once it says that
// there is nothing to boot, every option ROM has had its turn.
TEST_P(OptionRomBoot, SeabiosRunsTheRomOnlyWithItsChecksum) {
    const BootCase &c = GetParam();
    REQUIRE_TOOL(nasm, "nasm", "nasm");
    REQUIRE_TOOL(qemu, "qemu-system-i386", "qemu-system-x86");

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ToolRun assembled = run_tool(nasm, {"-f", "bin", "-o", "OPTROM.EXE",
                                        TEST_DATA_DIR "/firmware/debugcon_rom.asm"},
                                 dir.path());
    ASSERT_EQ(assembled.exit_status, 0) << assembled.stdout_bytes;
    std::string rom;
    ASSERT_NO_FATAL_FAILURE(convert(dir, plovan_args("optrom", "8", c.switches), "OPTROM.ROM", rom));
    ASSERT_EQ(rom.size(), c.rom_length);
    ASSERT_EQ(rom.compare(0, 3, std::string{'\x55', '\xaa', char(c.rom_length / 512)}), 0);
    // Without "/C" the image must be one that a checksum test refuses.
    ASSERT_EQ(byte_sum(rom) == 0, c.add_checksum);

    BackgroundTool machine(
        qemu, {"-nographic", "-nodefaults", "-nic", "none", "-option-rom", "OPTROM.ROM",
               "-chardev", "file,id=rom,path=rom.log", "-device",
               "isa-debugcon,iobase=0xe9,chardev=rom", "-chardev", "file,id=bios,path=bios.log",
               "-device", "isa-debugcon,iobase=0x402,chardev=bios"},
        dir.path());
    bool finished = machine.wait_for_text(dir.file("bios.log"), "No bootable device", 60);
    machine.stop();

    std::string bios_log, rom_log;
    ASSERT_TRUE(read_file(dir.file("bios.log"), bios_log));
    ASSERT_TRUE(read_file(dir.file("rom.log"), rom_log));
    ASSERT_TRUE(finished) << "SeaBIOS did not finish; its log:\n" << bios_log;
    EXPECT_EQ(bios_log.rfind("SeaBIOS (version ", 0), 0u) << bios_log;
    const bool refused =
        bios_log.find("Found option rom with bad checksum: loc=") != std::string::npos;
    const bool taken =
        bios_log.find("Searching bootorder for: /rom@genroms/OPTROM.ROM\n") != std::string::npos;
    EXPECT_EQ(rom_log, c.add_checksum ? rom_text : "");
    EXPECT_EQ(refused, !c.add_checksum) << bios_log;
    EXPECT_EQ(taken, c.add_checksum) << bios_log;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, OptionRomBoot,
    testing::Values(BootCase{"EightKilobytesSigned", {"/S", "/C"}, 8192, true},
                    BootCase{"AutoSizedSigned", {"/A", "/S", "/C"}, 512, true},
                    BootCase{"TrimmedSigned", {"/T", "/S", "/C"}, 512, true},
                    BootCase{"EightKilobytesUnsigned", {"/S"}, 8192, false}),
    [](const testing::TestParamInfo<BootCase> &info) { return std::string(info.param.name); });

}  // namespace
