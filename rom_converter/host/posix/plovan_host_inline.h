// plovan's POSIX host, all of it inline (the calls are declared in
// plovan_host.h, which includes this): its file calls, and how a path is
// cut into folders.
#ifndef PLOVAN_HOST_INLINE_H
#define PLOVAN_HOST_INLINE_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

constexpr char folder_separators[] = "/";

// Files are read and written as bytes; this host has no other mode.
constexpr int binary_mode = 0;
// As the umask allows.
constexpr int new_file_mode = 0666;

// The arguments arrive as the converter takes them.
inline void start_host(int &, char **&) {}

// File names are bytes here, passed on as they are.
inline int open_file(const char *name, int flags, int mode) { return open(name, flags, mode); }

inline bool names_a_file(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
}

// A file system that has no locks is written unlocked.
inline void lock_output(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A pipe has no length to cut either.
inline bool empty_output(int fd) {
    if (ftruncate(fd, 0) == 0) return true;
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
}

#endif
