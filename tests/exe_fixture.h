// DOS executables and byte sums for the converter's tests, built from bytes.
#ifndef TESTS_EXE_FIXTURE_H
#define TESTS_EXE_FIXTURE_H

#include <cstddef>
#include <string>

// A DOS MZ executable: a 512-byte header with no relocation items and the
// file's page counts filled in, then `load_image`.
inline std::string dos_executable(const std::string &load_image) {
    std::string header(512, '\0');
    auto put_word = [&header](std::size_t at, std::size_t value) {
        header[at] = char(value & 0xff);
        header[at + 1] = char((value >> 8) & 0xff);
    };
    const std::size_t file_size = header.size() + load_image.size();
    header[0] = 'M';
    header[1] = 'Z';
    put_word(2, file_size % 512);
    put_word(4, (file_size + 511) / 512);
    put_word(8, header.size() / 16);
    return header + load_image;
}

// Bytes 01h to 07h over and over: none is filler to the trim, and no
// 99h AAh pair can occur.
inline std::string pattern(std::size_t count) {
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i) s[i] = char(1 + i % 7);
    return s;
}

// The sum of all bytes, modulo 256.
inline unsigned byte_sum(const std::string &bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return sum & 0xff;
}

#endif
