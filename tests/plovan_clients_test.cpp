// plovan's outputs handed to programs that nobody on this project wrote: a
// PC expansion ROM booted by SeaBIOS under QEMU.
#include <gtest/gtest.h>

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
