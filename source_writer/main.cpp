// vespin-source: 8051 source for as31 that assembles to the image given,
// with labels, cross references, and code told from data by the entry
// points that reach it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "source_writer.h"

int main(int argc, char **argv) {
    const SourceRequest request = read_request(argc, argv);
    const SourceText source = write_source(request, trace_code(request));
    if (std::fwrite(source.text.data(), 1, source.text.size(), stdout) != source.text.size() ||
        std::fflush(stdout) != 0 || std::fclose(stdout) != 0)
        fail(1, std::string("cannot write the source: ") + std::strerror(errno));
    if (source.last_byte_left_out)
        std::fputs("vespin-source: warning: the byte at FFFF is written as a comment, since as31 cannot place "
                   "a byte there\n",
                   stderr);
    return 0;
}
