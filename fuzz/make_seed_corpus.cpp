// Writes the seed corpus of one fuzz target into a directory:
//   make_seed_corpus TARGET DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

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
    // Addresses wrap: a two-byte jump at fffe, then code at 0000 again.
    seeds.push_back(std::string(0xfffe, '\0') + bytes({0x80, 0x10, 0x40, 0x00}));
    return seeds;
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
