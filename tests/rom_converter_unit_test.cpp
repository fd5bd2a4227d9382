// The converter's functions called directly: the size text and reading an
// input that hands its bytes over in parts.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "rom_converter.h"

namespace {

struct SizeText {
    const char *text;
    int rom_size;  // 0: refused
};

const SizeText size_texts[] = {
    {"8", 8192},
    {"12.5", 12800},
    {"12.0", 12800},
    {"12.", 12800},
    {"12.9", 12800},
    {"12..", 12800},  // one half however many points
    {"12.x.", 12800},
    {"0.5", 512},
    {"31.5", 32256},
    {"32", 32768},
    {"8K", 8192},
    {"8.K", 8704},
    {"+8", 8192},
    {"  8", 8192},
    {"\t8", 8192},
    {"8 9", 8192},       // the count ends at the first non-digit
    {"K.", 512},         // no digits, but a point after the first character
    {" .5", 512},        // the point is the second character of the text
    {"-0.5", 512},       // minus zero is zero; the point still adds its half
    {"0032", 32768},
    {"00000000000000000000000000000001", 1024},
    {".5", 0},
    {".", 0},
    {"0", 0},
    {"-0", 0},
    {"32.5", 0},
    {"33", 0},
    {"-4", 0},
    {"-4.5", 0},
    {"40", 0},
    {"", 0},
    {"K", 0},
    {"+-8", 0},
    {"\n8", 0},  // only spaces and tabs are skipped
    {"\v8", 0},
    {"\r8", 0},
    {"12345678901234567890", 0},
    {"18446744073709551617", 0},  // 2^64 + 1, which a 64-bit count would wrap to 1
    {"4294967304", 0},            // 2^32 + 8
    {"-18446744073709551615", 0},
    {"99999999999999999999999999999999999999.5", 0},
};

TEST(ParseRomSize, SizeTexts) {
    for (const SizeText &c : size_texts) {
        std::uint16_t rom_size = 0x1234;
        bool accepted = parse_rom_size(c.text, rom_size);
        EXPECT_EQ(accepted, c.rom_size != 0) << '"' << c.text << '"';
        EXPECT_EQ(rom_size, accepted ? c.rom_size : 0x1234) << '"' << c.text << '"';
    }
}

TEST(ParseRomSize, EveryHalfKilobyteFromOneTo64) {
    for (int half = 1; half <= 64; ++half) {
        std::string text = std::to_string(half / 2) + (half % 2 ? ".5" : "");
        std::uint16_t rom_size = 0;
        EXPECT_TRUE(parse_rom_size(text.c_str(), rom_size)) << text;
        EXPECT_EQ(rom_size, half * 512) << text;
    }
}

// A sequenced-packet socket hands over one packet per read, so each read
// request gets only part of what was asked for.
TEST(LoadExeImage, GathersHeaderAndLoadImageDeliveredInParts) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    std::string header(exe_header_size, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    std::string load_image(1000, '\0');
    for (std::size_t i = 0; i < load_image.size(); ++i) load_image[i] = char(i * 7);
    const std::string packets[] = {header.substr(0, 100), header.substr(100), load_image.substr(0, 700),
                                   load_image.substr(700)};
    for (const std::string &packet : packets)
        ASSERT_EQ(write(fds[1], packet.data(), packet.size()), ssize_t(packet.size()));
    close(fds[1]);

    static RomImage image;
    load_exe_image(fds[0], image);
    EXPECT_EQ(image.loaded, 1000);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.data), 1000), load_image);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.data) + 1000, image_capacity - 1000),
              std::string(image_capacity - 1000, '\xff'));
    EXPECT_EQ(close(fds[0]), -1) << "the input is left open";
}

}  // namespace
