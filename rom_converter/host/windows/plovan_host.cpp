// plovan's start on Windows, and its lock on the output file.
#include "plovan_host.h"

#include <windows.h>

// The arguments are taken as the C runtime splits them, without its pattern
// expansion: a name is used as typed.
extern "C" {
int _dowildcard = 0;
}

// A lock on every byte the file may ever hold; Windows ends it when the
// file is closed. A file that cannot be locked is written unlocked.
void lock_output(int fd) {
    OVERLAPPED from_the_start{};
    LockFileEx(HANDLE(_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_the_start);
}

bool empty_output(int fd) {
    return _chsize_s(fd, 0) == 0 || GetFileType(HANDLE(_get_osfhandle(fd))) != FILE_TYPE_DISK;
}
