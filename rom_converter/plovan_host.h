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

#include "rom_converter.h"

// Called first by main(): makes sure that descriptors 0, 1 and 2 are open,
// so that no file the converter opens takes the place of standard output,
// and may replace the arguments by the host's own reading of its command
// line. They are then in the form that open_file() takes.
void start_host(int &argc, char **&argv);

// open() of the file `name`.
int open_file(const char *name, int flags, int mode = 0);

// The descriptor reads a file, not a folder.
bool names_a_file(int fd);

// The identity of the file open on `fd`; known is false when the host
// cannot tell.
FileIdentity identify_file(int fd);

// How long the output file is waited for while another program holds it:
// far longer than another run holds it (milliseconds), short enough that a
// stray holder fails a build instead of hanging it.
constexpr int output_wait_milliseconds = 5000;

// What open_locked_output() gives when another program held the file for
// the whole wait.
constexpr int output_held = -2;

// Opens the output file `name` for writing, creating it when it is missing
// and leaving what it holds, and keeps other writers out until it is
// closed: a run that writes the same name at the same time waits for this
// one. The file taken is the one that `name` still leads to once it is
// held: a file that the other program removed or renamed meanwhile is let
// go and the name opened again. Gives the descriptor; output_held, with the
// file as it was, when another program held it throughout
// output_wait_milliseconds; -1 when it cannot be opened. A file system that
// has no locks is written unlocked.
int open_locked_output(const char *name);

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
