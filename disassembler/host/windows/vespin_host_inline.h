// vespin's Windows host: its constants and the calls that are inline (all
// are declared in vespin_host.h, which includes this); the others are in
// vespin_host.cpp. Standard output is a text stream there, which stores
// each LF as CR LF; vespin writes it in binary mode and stores CR LF itself,
// since the C runtime's text mode costs several times the listing. Patterns
// are expanded by vespin (vespin_host.cpp).
#ifndef VESPIN_HOST_INLINE_H
#define VESPIN_HOST_INLINE_H

#include <sys/stat.h>

#include <cstdio>

constexpr char host_line_end[] = "\r\n";

// A write that ends inside a page costs a Windows host more than the
// listing's formatting of such a block.
constexpr std::size_t output_block_size = 1 << 20;

// Both look at the stream's fields in place, as the C runtime's own macros
// do: ferror() is a call into the runtime's DLL, once for every byte. The
// error flag is a field of msvcrt's FILE, which the Universal C Runtime
// hides; the toolchain file builds against msvcrt for that reason.
#ifdef _UCRT
#error "vespin reads msvcrt's FILE::_flag: build against msvcrt (cmake/mingw-w64-x86_64.cmake)"
#endif
inline int stream_byte(std::FILE *stream) { return _getc_nolock(stream); }
inline bool stream_failed(std::FILE *stream) { return (stream->_flag & _IOERR) != 0; }

inline bool listable(std::FILE *stream) {
    struct _stat64 info;
    return _fstat64(_fileno(stream), &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFDIR;
}

#endif
