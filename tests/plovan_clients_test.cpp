// plovan's outputs handed to programs that nobody on this project wrote:
// Intel HEX files read by srecord's srec_cat and binutils' objcopy, and a PC
// expansion ROM booted by SeaBIOS under QEMU.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

const char rom_text[] = "plovan option ROM ran\r\n";

unsigned byte_sum(const std::string &bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return sum & 0xff;
}

// A DOS executable with a 512-byte header, no relocation items and
// `load_image` behind the header.
std::string dos_executable(const std::string &load_image) {
    std::string header(512, '\0');
    auto put_word = [&header](size_t at, size_t value) {
        header[at] = char(value & 0xff);
        header[at + 1] = char((value >> 8) & 0xff);
    };
    const size_t file_size = header.size() + load_image.size();
    header[0] = 'M';
    header[1] = 'Z';
    put_word(2, file_size % 512);
    put_word(4, (file_size + 511) / 512);
    put_word(8, header.size() / 16);
    return header + load_image;
}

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

// A load image of 1,000 bytes: code-like bytes, then the 99h AAh marker at
// offsets 1,998 and 1,999 with 00h and 90h filling before it.
std::string marked_bytes() {
    std::string bytes = varied_bytes(1000);
    bytes.resize(1998, '\x90');
    std::fill(bytes.begin() + 1500, bytes.begin() + 1600, '\0');
    return bytes + "\x99\xaa";
}

#ifdef PLOVAN_PATH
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
    std::vector<std::string> args{"image", c.size};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ToolRun binary = run_tool(PLOVAN_PATH, args, dir.path());
    ASSERT_EQ(binary.exit_status, 0) << binary.stdout_bytes;
    args.push_back("/H");
    ToolRun hex = run_tool(PLOVAN_PATH, args, dir.path());
    ASSERT_EQ(hex.exit_status, 0) << hex.stdout_bytes;
    std::string rom, hex_text;
    ASSERT_TRUE(read_file(dir.file("IMAGE.ROM"), rom));
    ASSERT_TRUE(read_file(dir.file("IMAGE.HEX"), hex_text));
    ASSERT_FALSE(rom.empty());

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
    EXPECT_EQ(hex_text, written);
}

INSTANTIATE_TEST_SUITE_P(
    Images, HexReaders,
    testing::Values(HexCase{"HalfKilobyte", varied_bytes(300), "0.5", {}},
                    HexCase{"SignedEightKilobytes", varied_bytes(5000), "8", {"/S", "/C"}},
                    HexCase{"Full32Kilobytes", varied_bytes(40000), "32", {}},
                    HexCase{"AutoSized", varied_bytes(1000), "16", {"/A", "/S", "/C"}},
                    HexCase{"Trimmed", marked_bytes(), "8", {"/T", "/C"}}),
    [](const testing::TestParamInfo<HexCase> &info) { return std::string(info.param.name); });
#endif

// Stand-in for the converter until it is on this branch: the load image
// behind the 512-byte header, padded to 8 KB with FFh, with "/S" and "/C".
void convert_by_hand(const TempDir &dir, bool add_checksum) {
    std::string exe;
    ASSERT_TRUE(read_file(dir.file("OPTROM.EXE"), exe));
    ASSERT_GT(exe.size(), 512u);
    std::string rom = exe.substr(512);
    rom.resize(8192, '\xff');
    rom[2] = 8192 / 512;
    if (add_checksum) rom.back() = char((256 - byte_sum(rom.substr(0, rom.size() - 1))) & 0xff);
    ASSERT_TRUE(write_file(dir.file("OPTROM.ROM"), rom));
}

struct BootCase {
    const char *switches;
    bool add_checksum;
};

void PrintTo(const BootCase &c, std::ostream *os) { *os << '"' << c.switches << '"'; }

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
    ASSERT_NO_FATAL_FAILURE(convert_by_hand(dir, c.add_checksum));

    std::string rom;
    ASSERT_TRUE(read_file(dir.file("OPTROM.ROM"), rom));
    ASSERT_GE(rom.size(), 512u);
    ASSERT_EQ(rom.size() % 512, 0u);
    ASSERT_EQ(rom.compare(0, 2, "\x55\xaa"), 0);
    ASSERT_EQ(static_cast<unsigned char>(rom[2]), rom.size() / 512);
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
    if (c.add_checksum) {
        EXPECT_EQ(rom_log, rom_text);
        EXPECT_FALSE(refused) << bios_log;
        EXPECT_NE(bios_log.find("Searching bootorder for: /rom@genroms/OPTROM.ROM\n"),
                  std::string::npos)
            << bios_log;
    } else {
        EXPECT_EQ(rom_log, "");
        EXPECT_TRUE(refused) << bios_log;
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, OptionRomBoot,
                         testing::Values(BootCase{"/S /C", true}, BootCase{"/S", false}),
                         [](const testing::TestParamInfo<BootCase> &info) {
                             std::string name;
                             for (const char *p = info.param.switches; *p; ++p)
                                 if (*p != '/' && *p != ' ') name += *p;
                             return name;
                         });

}  // namespace
