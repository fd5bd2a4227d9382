// list_image on a stream that fails one read part way and would then read
// on: the listing ends at the failure, after the last whole instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "listing.h"

namespace {

// An input that hands over `before`, fails one read, and would then hand
// over `after`: a medium that fails part way and recovers. The listing must
// end at the failure, even where the stream would read on.
struct FlakyInput {
    std::string before;
    std::string after;
    int reads = 0;
};

ssize_t read_flaky(void *cookie, char *buffer, std::size_t size) {
    FlakyInput &input = *static_cast<FlakyInput *>(cookie);
    const int read = input.reads++;
    if (read == 1) {
        errno = EIO;
        return -1;
    }
    const std::string &part = read == 0 ? input.before : input.after;
    if (read > 2) return 0;
    std::size_t n = std::min(size, part.size());
    std::memcpy(buffer, part.data(), n);
    return ssize_t(n);
}

TEST(ListImageFlakyStream, ListingEndsAtAReadThatFailsPartWay) {
    struct Case {
        const char *name;
        std::string before;
        std::string after;
        std::string listing;
    };
    const Case cases[] = {
        {"between instructions", std::string("\x00", 1), std::string("\x00\x00", 2),
         "0000  00               NOP\n"},
        {"inside an instruction", std::string("\x00\x02", 2), "\x12\x34",
         "0000  00               NOP\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlakyInput input{c.before, c.after};
        ListingCursor cursor{};
        cursor.input_stream = fopencookie(&input, "rb", cookie_io_functions_t{read_flaky, nullptr, nullptr, nullptr});
        ASSERT_NE(cursor.input_stream, nullptr);
        testing::internal::CaptureStdout();
        const int read_error = list_image(cursor);
        std::fflush(stdout);
        std::string listing = testing::internal::GetCapturedStdout();
        std::fclose(cursor.input_stream);
        EXPECT_EQ(listing, c.listing);
        EXPECT_EQ(read_error, EIO);
    }
}

}  // namespace
