// What vespin needs of a Windows host. Standard output is a text stream
// there, which stores each LF as CR LF; vespin writes it in binary mode and
// stores CR LF itself, since the C runtime's text mode costs several times
// the listing. Patterns are expanded by vespin (vespin_host.cpp).
#ifndef VESPIN_HOST_H
#define VESPIN_HOST_H

#include <sys/stat.h>

#include <cstdio>

// The bytes that each "\n" of a console text becomes on standard output.
constexpr char host_line_end[] = "\r\n";

// The listing is handed to standard output in blocks of up to this size:
// a write that ends inside a page costs a Windows host more than the
// listing's formatting of such a block.
constexpr std::size_t output_block_size = 1 << 20;

// Sets standard output to binary and replaces the arguments by those of
// the raw command line, split by the C runtime's rules and with patterns
// expanded; they are UTF-8.
void start_host(int &argc, char **&argv);

// Hands a block of the listing to standard output, past the C runtime's
// buffer, whose small blocks cost more than the listing's own; false when
// it fails.
bool write_standard_output(const char *text, std::size_t length);
bool finish_standard_output();

// The cause of the write to standard output that has just failed, named
// as on other hosts: the C runtime calls a pipe whose reader has gone an
// invalid argument.
const char *write_failure_cause();

// The error number of the read of the image that has just failed, named as
// on other hosts: the C runtime calls a device that fails an invalid
// argument.
int read_failure_error();

// Both look at the stream's fields in place, as the C runtime's own macros
// do: ferror() is a call into the runtime's DLL, once for every byte.
inline int stream_byte(std::FILE *stream) { return _getc_nolock(stream); }
inline bool stream_failed(std::FILE *stream) { return (stream->_flag & _IOERR) != 0; }

inline bool listable(std::FILE *stream) {
    struct _stat64 info;
    return _fstat64(_fileno(stream), &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFDIR;
}

#endif
