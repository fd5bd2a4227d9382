// What plovan needs of a Windows host: the C runtime's POSIX-shaped file
// calls, and how a path is cut into folders.
#ifndef PLOVAN_HOST_H
#define PLOVAN_HOST_H

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// The characters that end a folder part of a path: "C:\fw\rom1",
// "sub/rom1" and "C:rom1" all have one.
constexpr char folder_separators[] = "\\/:";

// Without it the C runtime would turn each LF of a .ROM image into CR LF.
constexpr int binary_mode = O_BINARY;
// A new file may be read and written: it is not read-only.
constexpr int new_file_mode = _S_IREAD | _S_IWRITE;

// The descriptor reads a file, not a folder.
inline bool names_a_file(int fd) {
    struct _stat64 info;
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFDIR;
}

// Waits until no other process holds the output file, then keeps others out
// until it is closed (plovan_host.cpp).
void lock_output(int fd);

// Empties the output file; a device, which has no length to cut, is written
// as it is.
bool empty_output(int fd);

#endif
