// Writes a reproducible image of pseudo-random bytes for the listing
// benchmark: make_image BYTES SEED FILE. The same arguments give the same
// file on every machine (splitmix64, little-endian byte order).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: make_image BYTES SEED FILE\n", stderr);
        return 2;
    }
    unsigned long long remaining = std::strtoull(argv[1], nullptr, 10);
    std::uint64_t state = std::strtoull(argv[2], nullptr, 10);
    std::FILE *file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    static unsigned char block[1 << 16];
    while (remaining > 0) {
        std::size_t n = remaining < sizeof block ? std::size_t(remaining) : sizeof block;
        for (std::size_t i = 0; i < n; i += 8) {
            state += 0x9e3779b97f4a7c15u;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            z ^= z >> 31;
            for (std::size_t k = 0; k < 8 && i + k < n; ++k) block[i + k] = (unsigned char)(z >> (8 * k));
        }
        if (std::fwrite(block, 1, n, file) != n) {
            std::perror(argv[3]);
            return 1;
        }
        remaining -= n;
    }
    if (std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
