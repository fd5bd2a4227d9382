// The floor of the Windows listing benchmark: writes BYTES bytes to
// standard output in 64 KiB blocks with WriteFile and nothing else, which
// is as fast as a Windows program can hand over a listing of that size.
// write_floor BYTES
#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    unsigned long long remaining = std::strtoull(argv[1], nullptr, 10);
    static char block[1 << 16];
    for (char &c : block) c = ' ';
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (remaining > 0) {
        DWORD n = remaining < sizeof block ? DWORD(remaining) : DWORD(sizeof block);
        DWORD written = 0;
        if (!WriteFile(out, block, n, &written, nullptr) || written != n) return 1;
        remaining -= n;
    }
    return 0;
}
