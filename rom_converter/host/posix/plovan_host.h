// What plovan needs of a POSIX host: its file calls, and how a path is cut
// into folders.
#ifndef PLOVAN_HOST_H
#define PLOVAN_HOST_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// The characters that end a folder part of a path.
constexpr char folder_separators[] = "/";

// Files are read and written as bytes; this host has no other mode.
constexpr int binary_mode = 0;
// A new file may be read and written, as the umask allows.
constexpr mode_t new_file_mode = 0666;

// The descriptor reads a file, not a folder.
inline bool names_a_file(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
}

// Waits until no other process holds the output file, then keeps others out
// until it is closed. A file system that has no locks is written unlocked.
inline void lock_output(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Empties the output file; a device or a pipe, which has no length to cut,
// is written as it is.
inline bool empty_output(int fd) {
    if (ftruncate(fd, 0) == 0) return true;
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
}

#endif
