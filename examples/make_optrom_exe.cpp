// Writes OPTROM.EXE, a DOS executable without relocation items whose load
// image is a small PC option ROM: 55h AAh, a size byte for "/S" to fill in,
// and at offset 3 a routine the BIOS calls far that prints a greeting.
// The code ends in the 99h AAh marker that "/T" trims at; the zero-filled
// data area behind it stands for what a linker lays out after the code.
#include <cstdio>
#include <cstring>

namespace {

const unsigned char rom_code[] = {
    0x55, 0xaa,        // option ROM signature
    0x00,              // size in 512-byte blocks
    0x1e,              // 0003 push ds
    0x50,              // 0004 push ax
    0x53,              // 0005 push bx
    0x56,              // 0006 push si
    0x0e,              // 0007 push cs
    0x1f,              // 0008 pop ds
    0xbe, 0x20, 0x00,  // 0009 mov si,0020
    0xfc,              // 000C cld
    0xac,              // 000D lodsb
    0x08, 0xc0,        // 000E or al,al
    0x74, 0x09,        // 0010 jz 001B
    0xb4, 0x0e,        // 0012 mov ah,0E      (teletype output)
    0xbb, 0x07, 0x00,  // 0014 mov bx,0007
    0xcd, 0x10,        // 0017 int 10
    0xeb, 0xf2,        // 0019 jmp 000D
    0x5e,              // 001B pop si
    0x5b,              // 001C pop bx
    0x58,              // 001D pop ax
    0x1f,              // 001E pop ds
    0xcb,              // 001F retf
};
const char greeting[] = "Hello from the option ROM\r\n";  // at 0020, with its zero
const unsigned char trim_marker[] = {0x99, 0xaa};
constexpr int data_area_size = 1024;

constexpr int header_size = 512;
constexpr int load_size = sizeof rom_code + sizeof greeting + sizeof trim_marker + data_area_size;
constexpr int file_size = header_size + load_size;

unsigned char file_bytes[file_size];

void put_word(int offset, unsigned value) {
    file_bytes[offset] = (unsigned char)(value & 0xff);
    file_bytes[offset + 1] = (unsigned char)(value >> 8);
}

}  // namespace

int main(int argc, char **argv) {
    const char *name = argc > 1 ? argv[1] : "OPTROM.EXE";
    file_bytes[0] = 'M';
    file_bytes[1] = 'Z';
    put_word(2, file_size % 512);        // bytes in the last page
    put_word(4, (file_size + 511) / 512);  // pages in the file
    put_word(6, 0);                      // relocation items
    put_word(8, header_size / 16);       // header size in paragraphs
    put_word(10, 0);                     // minimum extra paragraphs
    put_word(12, 0xffff);                // maximum extra paragraphs
    put_word(24, 0x1c);                  // offset of the (empty) relocation table

    int at = header_size;
    std::memcpy(file_bytes + at, rom_code, sizeof rom_code);
    at += sizeof rom_code;
    std::memcpy(file_bytes + at, greeting, sizeof greeting);
    at += sizeof greeting;
    std::memcpy(file_bytes + at, trim_marker, sizeof trim_marker);

    std::FILE *out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::perror(name);
        return 1;
    }
    bool ok = std::fwrite(file_bytes, 1, sizeof file_bytes, out) == sizeof file_bytes;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::perror(name);
    return ok ? 0 : 1;
}
