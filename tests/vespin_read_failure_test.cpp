// vespin on inputs that stop delivering bytes part way. An input that ends
// early ends the listing cleanly with status 0; a read that fails ends it
// after the last whole instruction, says so on standard error, status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_tool.h"
#include "same_bytes.h"
#include "vespin_banner.h"

namespace {

const std::string announce_image = console_text(announce("image"));

// A FIFO named `path` whose writer, a child process, sends `bytes` to the
// first reader and then closes its end.
class FifoWriter {
public:
    FifoWriter(const std::string &path, const std::string &bytes) : path_(path) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(path.c_str(), O_WRONLY);
            std::size_t done = 0;
            while (fd >= 0 && done < bytes.size()) {
                ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) _exit(1);
                done += std::size_t(n);
            }
            _exit(fd >= 0 ? 0 : 1);
        }
    }
    bool ready() const { return pid_ > 0; }
    // Waits for the writer; opens the FIFO and reads it empty first, so that
    // a writer that no reader has met yet is released too.
    bool finish() {
        if (pid_ <= 0) return false;
        int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
        }
        int status = 0;
        bool ok = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return ok;
    }
    ~FifoWriter() { finish(); }

private:
    std::string path_;
    pid_t pid_ = -1;
};

// The listing of `count` one-byte instructions from address 0000, each
// with the code columns and the text given.
std::string repeated_listing(unsigned count, const char *columns_and_text) {
    std::string listing;
    for (unsigned address = 0; address < count; ++address) {
        char line[64];
        std::snprintf(line, sizeof line, "%04x  %s\n", address & 0xffff, columns_and_text);
        listing += line;
    }
    return listing;
}

std::string inc_dptr_listing(unsigned count) { return repeated_listing(count, "a3               INC DPTR"); }
std::string nop_listing(unsigned count) { return repeated_listing(count, "00               NOP"); }

TEST(VespinReadFailure, FifoWhoseWriterClosesEarlyListsWhatArrived) {
    struct Case {
        const char *what;
        std::string sent;
        std::string listing;
    };
    const Case cases[] = {
        {"nothing sent", "", ""},
        {"whole instructions", std::string("\x74\x41\x00", 3),
         "0000  7441   tA        MOV A,#41\n"
         "0002  00               NOP\n"},
        {"cut inside an instruction", std::string("\x74\x41\x02\x12", 4),
         "0000  7441   tA        MOV A,#41\n"
         "0002  0212ff           LJMP 12ff\n"},
        {"more than a pipe holds", std::string(100000, '\xa3'), inc_dptr_listing(100000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        FifoWriter writer(dir.file("image"), c.sent);
        ASSERT_TRUE(writer.ready());
        ToolRun run = run_tool(Tool::vespin, {"image"}, dir.path());
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(same_bytes(run.stdout_bytes, announce_image + console_text(c.listing)));
        EXPECT_EQ(run.stderr_bytes, "");
    }
}

const std::string read_error_line = console_text("vespin: cannot read image: Input/output error\n");

// strace fails the image's read number `when` with EIO; the tool reads the
// image in blocks of 64 KiB, so the second read fails at offset 65536.
TEST(VespinReadFailure, InjectedReadErrorEndsTheListingAfterTheLastWholeInstruction) {
    REQUIRE_TOOL(strace, "strace", "strace");
    struct Case {
        const char *what;
        std::string image;
        int when;
        std::string listing;
    };
    const Case cases[] = {
        {"at the first read", std::string("\x74\x41\x00", 3), 1, ""},
        {"part way, between instructions", std::string(65536 + 3, '\0'), 2, nop_listing(65536)},
        {"part way, inside an instruction", std::string(65535, '\0') + "\x74\x41\x00", 2, nop_listing(65535)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(write_file(dir.file("image"), c.image));
        char image_path[PATH_MAX];
        ASSERT_NE(realpath(dir.file("image").c_str(), image_path), nullptr);
        // -f follows a launcher's processes; -P counts only the image's reads.
        std::vector<std::string> args = {"-f", "-o", "/dev/null", "-P", image_path, "-e", "trace=read",
                                         "-e", "inject=read:error=EIO:when=" + std::to_string(c.when)};
        for (const std::string &word : tool_command(Tool::vespin)) args.push_back(word);
        args.push_back("image");
        // LeakSanitizer cannot work under ptrace; a sanitizer build's other
        // checks stay on.
        ToolRun run = run_tool(strace, args, dir.path(), {asan_options_with("detect_leaks=0")});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(same_bytes(run.stdout_bytes, announce_image + console_text(c.listing)));
        EXPECT_EQ(run.stderr_bytes, read_error_line);
    }
}

// Reading a process's own memory from offset 0 fails at once with an I/O
// error: the failed read ends the listing before its first line.
TEST(VespinReadFailure, ReadErrorEndsTheListing) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(symlink("/proc/self/mem", dir.file("image").c_str()), 0);
    ToolRun run = run_tool(Tool::vespin, {"image"}, dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.stdout_bytes, announce_image);
    EXPECT_EQ(run.stderr_bytes, read_error_line);
}

}  // namespace
