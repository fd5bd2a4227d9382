// What the converter needs of the host it runs on, stated once for every
// host. The build adds one host folder to the include path (host/posix or
// host/windows): its plovan_host_inline.h defines the constants below and
// the calls that are inline there, and provides the POSIX-shaped calls
// that the core uses as they are: open()'s O_ flags, read(), write() and
// close() on descriptors; host/windows/plovan_host.cpp defines the calls
// that the Windows host keeps out of line.
//
// The usage text and the messages are written to standard output with
// "\n" line ends, which standard output stores as the host's line end.
#ifndef PLOVAN_HOST_H
#define PLOVAN_HOST_H

// Called first by main(): may replace the arguments by the host's own
// reading of its command line. They are then in the form that open_file()
// takes.
void start_host(int &argc, char **&argv);

// open() of the file `name`.
int open_file(const char *name, int flags, int mode = 0);

// The descriptor reads a file, not a folder.
bool names_a_file(int fd);

// Waits until no other process holds the output file, then keeps others out
// until it is closed.
void lock_output(int fd);

// Empties the output file; false when it cannot. A device, which has no
// length to cut, is written as it is.
bool empty_output(int fd);

// The host's compile-time constants:
//   folder_separators  (char[]) the characters that end a folder part of a
//                      path
//   binary_mode        (int) the flag that makes open() read and write the
//                      bytes as they are
//   new_file_mode      (int) open()'s mode for a file that it creates: one
//                      that may be read and written
#include "plovan_host_inline.h"

#endif
