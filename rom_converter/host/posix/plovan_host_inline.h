// plovan's POSIX host, all of it inline (the calls are declared in
// plovan_host.h, which includes this): its file calls and locks, and how a
// path is cut into folders.
#ifndef PLOVAN_HOST_INLINE_H
#define PLOVAN_HOST_INLINE_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

constexpr char folder_separators[] = "/";

// Files are read and written as bytes; this host has no other mode.
constexpr int binary_mode = 0;
// As the umask allows.
constexpr int new_file_mode = 0666;

// A standard descriptor that the caller closed is taken by the null device:
// the messages then vanish, and the status still tells what happened. The
// arguments arrive as the converter takes them.
inline void start_host(int &, char **&) {
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) _exit(1);
}

// File names are bytes here, passed on as they are.
inline int open_file(const char *name, int flags, int mode) { return open(name, flags, mode); }

inline bool names_a_file(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
}

inline FileIdentity identity_of(const struct stat &info) {
    return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino), true};
}

inline FileIdentity identify_file(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? identity_of(info) : FileIdentity{0, 0, false};
}

// `name` leads to the file open on `fd`: no other program removed or
// renamed it since it was opened.
inline bool name_leads_to(const char *name, int fd) {
    struct stat by_name;
    const FileIdentity held = identify_file(fd);
    if (!held.known) return true;
    return stat(name, &by_name) == 0 && same_file(identity_of(by_name), held);
}

enum class LockAttempt { taken, held, refused };

// A write lock over every byte the file may hold. Linux's open-file
// description lock conflicts with the classic fcntl() and lockf() locks of
// other programs, and belongs to this descriptor alone; other hosts take the
// classic one.
inline LockAttempt try_record_lock(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return LockAttempt::taken;
    if (errno == EINVAL) {
        // A kernel or emulator without open-file-description locks.
        whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &whole) == 0) return LockAttempt::taken;
    }
#else
    if (fcntl(fd, F_SETLK, &whole) == 0) return LockAttempt::taken;
#endif
    return errno == EACCES || errno == EAGAIN || errno == EINTR ? LockAttempt::held : LockAttempt::refused;
}

inline LockAttempt try_flock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::taken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::held : LockAttempt::refused;
}

inline long long monotonic_milliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// On Linux, flock() and record locks do not see each other, and other
// programs hold files with either: the output is taken only once both are
// held. A file system that refuses flock() (NFS, FUSE and others, with
// ENOLCK or EOPNOTSUPP) still has its record locks; one that refuses both is
// written unlocked. A holder may remove or rename the file before it lets
// go, so the name is opened again until the file held is the one it names.
inline int open_locked_output(const char *name) {
    const long long give_up = monotonic_milliseconds() + output_wait_milliseconds;
    const struct timespec pause = {0, 5 * 1000000};
    for (;;) {
        int fd = open(name, O_WRONLY | O_CREAT, new_file_mode);
        if (fd < 0) return -1;
        bool flock_done = false;
        for (;;) {
            LockAttempt attempt = LockAttempt::taken;
            if (!flock_done) {
                attempt = try_flock(fd);
                flock_done = attempt != LockAttempt::held;
            }
            if (flock_done) attempt = try_record_lock(fd);
            if (attempt != LockAttempt::held) break;
            if (monotonic_milliseconds() >= give_up) {
                close(fd);
                return output_held;
            }
            nanosleep(&pause, nullptr);
        }
        if (name_leads_to(name, fd)) return fd;
        close(fd);
        if (monotonic_milliseconds() >= give_up) return output_held;
    }
}

// A pipe has no length to cut either.
inline bool empty_output(int fd) {
    if (ftruncate(fd, 0) == 0) return true;
    struct stat info;
    return fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
}

#endif
