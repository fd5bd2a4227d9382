// What plovan needs of a Windows host: the C runtime's POSIX-shaped file
// calls with UTF-16 names, the UTF-16 arguments, and how a path is cut into
// folders.
#ifndef PLOVAN_HOST_H
#define PLOVAN_HOST_H

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

// The characters that end a folder part of a path: "C:\fw\rom1",
// "sub/rom1" and "C:rom1" all have one.
constexpr char folder_separators[] = "\\/:";

// Without it the C runtime would turn each LF of a .ROM image into CR LF.
constexpr int binary_mode = O_BINARY;
// A new file may be read and written: it is not read-only.
constexpr int new_file_mode = _S_IREAD | _S_IWRITE;

// Replaces the arguments, which the C runtime has read in the process code
// page, by those of the UTF-16 command line, split by the same rules and
// kept as UTF-8.
void start_host(int &argc, char **&argv);

// open() and fopen() of the file of the UTF-8 `name`, through its UTF-16
// name: any name opens whatever the process code page is.
int open_file(const char *name, int flags, int mode = 0);
std::FILE *open_stream(const char *name, const char *mode);

// The descriptor reads a file, not a folder.
inline bool names_a_file(int fd) {
    struct _stat64 info;
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFDIR;
}

#endif
