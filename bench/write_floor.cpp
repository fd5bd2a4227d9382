// The floor of the listing benchmarks: writes BYTES bytes to standard
// output in 64 KiB blocks and does nothing else (write() here, WriteFile on
// Windows), which is as fast as a program can hand over a listing of that
// size.
// write_floor BYTES
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>

namespace {

// Writes `count` bytes of `block` to standard output; false when it fails.
bool write_block(const char *block, unsigned count) {
#ifdef _WIN32
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), block, count, &written, nullptr) && written == count;
#else
    while (count > 0) {
        const ssize_t n = write(1, block, count);
        if (n <= 0) return false;
        block += n;
        count -= unsigned(n);
    }
    return true;
#endif
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    unsigned long long remaining = std::strtoull(argv[1], nullptr, 10);
    static char block[1 << 16];
    for (char &c : block) c = ' ';
    while (remaining > 0) {
        const unsigned n = remaining < sizeof block ? unsigned(remaining) : unsigned(sizeof block);
        if (!write_block(block, n)) return 1;
        remaining -= n;
    }
    return 0;
}
