// Writes the seed corpus of one fuzz target into a directory:
//   make_seed_corpus TARGET DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include "exe_fixture.h"

namespace {

using Seeds = std::vector<std::string>;

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

Seeds listing_seeds() {
    Seeds seeds;
    seeds.push_back("");
    seeds.push_back(bytes({0x02, 0x00, 0x30, 0x74, 0x41, 0x00, 0x80, 0xfe, 0xa5, 0x90, 0x41, 0x42}));
    seeds.push_back(bytes({0x02, 0x12}));  // ends inside an instruction
    seeds.push_back(bytes({0x04, 0x1a, 0x0d, 0x0a, 0x75, 0x20, 0x7e}));
    std::string all_opcodes;
    for (int op = 0; op < 256; ++op) {
        all_opcodes.push_back(char(op));
        all_opcodes.push_back(char(op * 37 + 0x11));
        all_opcodes.push_back(char(op * 91 + 0x80));
    }
    seeds.push_back(all_opcodes);
    return seeds;
}

// Bytes 01h to 07h over and over: no filler for the trim, no marker.
std::string pattern(std::size_t count) {
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i) s[i] = char(1 + i % 7);
    return s;
}

std::string with_marker(std::string s, std::size_t at) {
    s[at] = '\x99';
    s[at + 1] = '\xaa';
    return s;
}

// A switch byte (bit 0 /C, 1 /H, 2 /S, 3 /A, 4 /T), the size text and a
// zero byte, then an executable: a 512-byte MZ header and the load image.
std::string conversion(int switches, const std::string &size_text, const std::string &load_image) {
    return std::string(1, char(switches)) + size_text + '\0' + dos_executable(load_image);
}

Seeds image_seeds() {
    enum { c = 1, h = 2, s = 4, a = 8, t = 16 };
    return {
        conversion(0, "8", pattern(1000)),
        conversion(h, "0.5", "\x01"),
        conversion(c | h | s | a | t, "32", with_marker(pattern(2000), 1998)),
        conversion(t, "1", with_marker(std::string(600, '\0'), 4)),
        conversion(t | h, "8", with_marker(pattern(3000), 1536)),
        conversion(c | s | h, "12.5", pattern(40000)),
        conversion(a | h, "+8K", pattern(513)),
    };
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seed_corpus TARGET DIRECTORY\n");
        return 2;
    }
    std::string target = argv[1];
    Seeds seeds;
    if (target == "vespin_listing_fuzz") {
        seeds = listing_seeds();
    } else if (target == "plovan_image_fuzz") {
        seeds = image_seeds();
    } else {
        std::fprintf(stderr, "make_seed_corpus: no seeds for %s\n", argv[1]);
        return 2;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[2]) + "/seed" + std::to_string(i);
        std::FILE *file = std::fopen(path.c_str(), "wb");
        bool ok = file != nullptr &&
                  std::fwrite(seeds[i].data(), 1, seeds[i].size(), file) == seeds[i].size();
        if (file != nullptr && std::fclose(file) != 0) ok = false;
        if (!ok) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
