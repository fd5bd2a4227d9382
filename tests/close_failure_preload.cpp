// Loaded into a tool with LD_PRELOAD, this makes close() of a file named
// $FAILING_CLOSE_NAME report EIO after the file has been closed, as a close
// that writes data back to a network file system can fail. Local file
// systems do not fail a close, so nothing else reaches that path.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool names_failing_file(int fd) {
    const char *name = std::getenv("FAILING_CLOSE_NAME");
    if (name == nullptr || *name == '\0') return false;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target);
    std::size_t length = std::strlen(name);
    return n > ssize_t(length) && std::size_t(n) < sizeof target && target[n - ssize_t(length) - 1] == '/' &&
           std::memcmp(target + n - ssize_t(length), name, length) == 0;
}

}  // namespace

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static Close real_close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    bool fail = names_failing_file(fd);
    int result = real_close(fd);
    if (fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
