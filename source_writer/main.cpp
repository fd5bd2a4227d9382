// vespin-source: 8051 source for as31 that assembles to the image given,
// with labels, cross references, and code told from data by the entry
// points that reach it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "source_writer.h"

namespace {

SourceOutput output;

}  // namespace

SourceOutput &SourceOutput::append_long(const char *text, std::size_t length) {
    flush();
    if (length <= sizeof block_) return append(text, length);
    if (std::fwrite(text, 1, length, stdout) != length)
        fail(1, std::string("cannot write the source: ") + std::strerror(errno));
    return *this;
}

void SourceOutput::flush() {
    if (std::fwrite(block_, 1, used_, stdout) != used_)
        fail(1, std::string("cannot write the source: ") + std::strerror(errno));
    used_ = 0;
}

void SourceOutput::finish() {
    flush();
    if (std::fflush(stdout) != 0 || std::fclose(stdout) != 0)
        fail(1, std::string("cannot write the source: ") + std::strerror(errno));
}

int main(int argc, char **argv) {
    const SourceRequest request = read_request(argc, argv);
    const bool left_out = write_source(request, trace_code(request), output);
    output.finish();
    if (left_out) std::fputs(last_byte_warning, stderr);
    return 0;
}
