// What the listing needs of the host it runs on, stated once for every
// host. The build adds one host folder to the include path (host/posix or
// host/windows): its vespin_host_inline.h defines the constants below and
// the calls that are inline there, and host/windows/vespin_host.cpp
// defines the calls that the Windows host keeps out of line.
#ifndef VESPIN_HOST_H
#define VESPIN_HOST_H

#include <cstddef>
#include <cstdio>

// Called first by main(): readies the standard descriptors and may replace
// the arguments by the host's own reading of its command line. The image's
// name, argv[1] when given, is then in the form that open_for_reading()
// takes and that standard output shows as typed, and a pattern in it has
// been replaced by its first match.
void start_host(int &argc, char **&argv);

// Opens the image of that name for binary reading; nullptr when it cannot.
std::FILE *open_for_reading(const char *name);

// Whether the opened stream is an image: a directory may open for reading,
// and it is none.
bool listable(std::FILE *stream);

// Hands a block of the listing to standard output; false when it fails.
// The host may hold back part of it until the next block or
// finish_standard_output(), which writes out what is held; false when
// that fails.
bool write_standard_output(const char *text, std::size_t length);
bool finish_standard_output();

// Closes standard output once everything is written; false when the close
// fails, as a network file system's may when it writes the data back.
bool close_standard_output();

// The cause of the write to standard output that has just failed, worded
// as strerror() words it, alike on every host for the same cause.
const char *write_failure_cause();

// The error number of the read of the image that has just failed, alike on
// every host for the same cause: a medium that fails gives EIO.
int read_failure_error();

// getc() and ferror() of the image's stream, which the listing alone
// reads. They run once for every byte of the image, so each host defines
// them inline.
int stream_byte(std::FILE *stream);
bool stream_failed(std::FILE *stream);

// The host's compile-time constants:
//   host_line_end      (char[]) the bytes that each "\n" of a console text
//                      and of a listing line becomes on standard output
//   output_block_size  (std::size_t) the size of the blocks handed to
//                      write_standard_output()
#include "vespin_host_inline.h"

#endif
