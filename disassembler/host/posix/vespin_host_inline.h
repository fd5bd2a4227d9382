// vespin's POSIX host, all of it inline (the calls are declared in
// vespin_host.h, which includes this). Standard output stores text as it is
// written, so a line ends in LF, and the shell has expanded the patterns.
#ifndef VESPIN_HOST_INLINE_H
#define VESPIN_HOST_INLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr char host_line_end[] = "\n";

constexpr std::size_t output_block_size = 1 << 16;

// A standard descriptor that the caller closed is taken by the null
// device, so that the image never opens on it: standard output then fails
// every write as a closed descriptor does (Bad file descriptor), and
// messages to a closed standard error vanish. The arguments arrive as the
// listing takes them.
inline void start_host(int &, char **&) {
    constexpr int null_device_flags[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", null_device_flags[fd]) != fd)
            std::_Exit(1);
}

inline std::FILE *open_for_reading(const char *name) { return std::fopen(name, "rb"); }

inline bool write_standard_output(const char *text, std::size_t length) {
    return std::fwrite(text, 1, length, stdout) == length;
}

inline bool finish_standard_output() { return std::fflush(stdout) == 0; }

inline bool close_standard_output() { return std::fclose(stdout) == 0; }

inline const char *write_failure_cause() { return std::strerror(errno); }

inline int read_failure_error() { return errno != 0 ? errno : EIO; }

// Without the stream's lock: the listing is the only reader.
inline int stream_byte(std::FILE *stream) { return getc_unlocked(stream); }
inline bool stream_failed(std::FILE *stream) { return ferror_unlocked(stream) != 0; }

// A directory opens for reading here.
inline bool listable(std::FILE *stream) {
    struct stat info;
    return fstat(fileno(stream), &info) == 0 && !S_ISDIR(info.st_mode);
}

#endif
