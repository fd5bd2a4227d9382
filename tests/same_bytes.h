// A whole-output comparison whose failure names the first difference and
// shows the bytes around it, not the many kilobytes of both outputs.
#ifndef TESTS_SAME_BYTES_H
#define TESTS_SAME_BYTES_H

#include <gtest/gtest.h>

#include <string>

inline testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size() << ", first difference at offset " << at
           << "\n  actual:   " << testing::PrintToString(actual.substr(from, 80))
           << "\n  expected: " << testing::PrintToString(expected.substr(from, 80));
}

#endif
