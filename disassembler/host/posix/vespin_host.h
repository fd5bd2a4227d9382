// What vespin needs of a POSIX host. Standard output stores text as it is
// written, so a line ends in LF, and the shell has expanded the patterns.
#ifndef VESPIN_HOST_H
#define VESPIN_HOST_H

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The bytes that each "\n" of a console text becomes on standard output.
constexpr char host_line_end[] = "\n";

// The listing is handed to standard output in blocks of up to this size.
constexpr std::size_t output_block_size = 1 << 16;

// The arguments arrive as the listing takes them.
inline void start_host(int &, char **&) {}

// Hands a block of the listing to standard output; false when it fails.
inline bool write_standard_output(const char *text, std::size_t length) {
    return std::fwrite(text, 1, length, stdout) == length;
}

inline bool finish_standard_output() { return std::fflush(stdout) == 0; }

// The cause of the write to standard output that has just failed.
inline const char *write_failure_cause() { return std::strerror(errno); }

// The error number of the read of the image that has just failed.
inline int read_failure_error() { return errno != 0 ? errno : EIO; }

// One byte of a buffered input, without the stream's lock: the listing is
// the only reader.
inline int stream_byte(std::FILE *stream) { return getc_unlocked(stream); }
inline bool stream_failed(std::FILE *stream) { return ferror_unlocked(stream) != 0; }

// A directory opens for reading here; it is no image.
inline bool listable(std::FILE *stream) {
    struct stat info;
    return fstat(fileno(stream), &info) == 0 && !S_ISDIR(info.st_mode);
}

#endif
