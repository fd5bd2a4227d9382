// vespin's POSIX host, all of it inline (the calls are declared in
// vespin_host.h, which includes this). Standard output stores text as it is
// written, so a line ends in LF, and the shell has expanded the patterns.
#ifndef VESPIN_HOST_INLINE_H
#define VESPIN_HOST_INLINE_H

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

constexpr char host_line_end[] = "\n";

constexpr std::size_t output_block_size = 1 << 16;

// The arguments arrive as the listing takes them.
inline void start_host(int &, char **&) {}

inline std::FILE *open_for_reading(const char *name) { return std::fopen(name, "rb"); }

inline bool write_standard_output(const char *text, std::size_t length) {
    return std::fwrite(text, 1, length, stdout) == length;
}

inline bool finish_standard_output() { return std::fflush(stdout) == 0; }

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
