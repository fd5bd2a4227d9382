// vespin when its standard output fails: the first failed write ends the
// run with status 1 and one line on standard error that names the cause,
// and nothing more of the input is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "run_tool.h"

namespace {

// How many bytes of input a run may take before it meets the failure: the
// tool's input buffer and what the FIFO holds, with room to spare.
constexpr std::size_t input_read_limit = 512 * 1024;
constexpr std::size_t input_size = 4 * 1024 * 1024;

// Feeds `input_size` NOP opcodes, about 110 MB of listing, into a FIFO
// from a thread of the test and counts what the reader took before it went.
class FifoFeeder {
public:
    explicit FifoFeeder(const std::string &path) : path_(path) {
        ok_ = mkfifo(path.c_str(), 0600) == 0;
        if (ok_) thread_ = std::thread([this, path] { feed(path); });
    }
    ~FifoFeeder() { join(); }
    bool ok() const { return ok_; }
    // The bytes delivered, once the reader has gone or taken them all.
    std::size_t delivered() {
        join();
        return delivered_;
    }

private:
    // The open waits for the reader, and the writer counts as one before
    // it does: a reader that opens without waiting (as wine does) meets a
    // FIFO that has a writer and waits for its bytes rather than read an
    // end of file.
    void feed(const std::string &path) {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string chunk(4096, '\0');
        while (delivered_ < input_size) {
            ssize_t n = write(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            delivered_ += std::size_t(n);
        }
        close(fd);
    }
    // A writer that no reader has met yet is released by one that opens
    // and closes the FIFO at once.
    void join() {
        if (!thread_.joinable()) return;
        int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        thread_.join();
    }
    std::string path_;
    bool ok_ = false;
    std::size_t delivered_ = 0;
    std::thread thread_;
};

// Where standard output goes in a case.
enum class Output { full_device, closed, pipe_without_reader };

struct Case {
    const char *name;
    Output output;
    bool ignore_sigpipe;
    std::vector<std::string> args;  // "image" is the FIFO of NOPs
    int status;                     // -1: ended by a signal
    std::string stderr_text;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::string no_space = "vespin: cannot write the listing: No space left on device\n";
const std::string bad_descriptor = "vespin: cannot write the listing: Bad file descriptor\n";
const std::string broken_pipe = "vespin: cannot write the listing: Broken pipe\n";

const Case cases[] = {
    {"listing_into_a_full_device", Output::full_device, false, {"image"}, 1, no_space},
    {"listing_into_a_closed_descriptor", Output::closed, false, {"image"}, 1, bad_descriptor},
    {"listing_into_a_pipe_without_reader", Output::pipe_without_reader, true, {"image"}, 1, broken_pipe},
    // With SIGPIPE at its default the signal ends the run, as for any tool.
    {"listing_into_a_pipe_without_reader_and_sigpipe", Output::pipe_without_reader, false, {"image"}, -1, ""},
    {"usage_into_a_full_device", Output::full_device, false, {}, 1, no_space},
    {"open_failure_into_a_full_device", Output::full_device, false, {"missing"}, 1, no_space},
};

class VespinWriteFailure : public testing::TestWithParam<Case> {};

TEST_P(VespinWriteFailure, EndsTheRunAtOnce) {
    const Case &c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const bool lists_image = !c.args.empty() && c.args[0] == "image";
    std::optional<FifoFeeder> feeder;
    if (lists_image) {
        feeder.emplace(dir.file("image"));
        ASSERT_TRUE(feeder->ok());
    }

    int stdout_fd = -1;
    if (c.output == Output::full_device) {
        stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(stdout_fd, 0);
    } else if (c.output == Output::pipe_without_reader) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        close(fds[0]);
        stdout_fd = fds[1];
    }
    // The test itself must outlive writes into a FIFO whose reader is gone.
    signal(SIGPIPE, SIG_IGN);
    ToolRun run = run_tool_into(Tool::vespin, c.args, dir.path(), stdout_fd, c.ignore_sigpipe);
    if (stdout_fd >= 0) close(stdout_fd);
    // Windows has no signals: a pipe without reader fails the write there,
    // as it does here with SIGPIPE ignored.
    const bool write_fails_instead = c.status == -1 && windows_host();
    EXPECT_EQ(run.exit_status, write_fails_instead ? 1 : c.status);
    EXPECT_EQ(run.stderr_bytes, console_text(write_fails_instead ? broken_pipe : c.stderr_text));
    if (lists_image) {
        EXPECT_LT(feeder->delivered(), input_read_limit) << "the run read on after the failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VespinWriteFailure, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
