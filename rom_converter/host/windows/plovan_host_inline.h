// plovan's Windows host: its constants and the calls that are inline (all
// are declared in plovan_host.h, which includes this); the others are in
// plovan_host.cpp. The C runtime's POSIX-shaped file calls take UTF-16
// names there, and a path has more folder separators. Standard output stays
// a text stream of the C runtime, whose text mode stores each LF as CR LF:
// that is where the usage text and the messages get their CR LF.
#ifndef PLOVAN_HOST_INLINE_H
#define PLOVAN_HOST_INLINE_H

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// "C:\fw\rom1", "sub/rom1" and "C:rom1" all have a folder part.
constexpr char folder_separators[] = "\\/:";

// Without it the C runtime would turn each LF of a .ROM image into CR LF.
constexpr int binary_mode = O_BINARY;
// Not read-only.
constexpr int new_file_mode = _S_IREAD | _S_IWRITE;

inline bool names_a_file(int fd) {
    struct _stat64 info;
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFDIR;
}

#endif
