// vespin on inputs that stop delivering bytes part way: the listing ends
// where the bytes end, cleanly and with status 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "run_tool.h"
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

// The listing of `count` INC DPTR opcodes.
std::string inc_dptr_listing(unsigned count) {
    std::string listing;
    for (unsigned address = 0; address < count; ++address) {
        char line[64];
        std::snprintf(line, sizeof line, "%04x  a3               INC DPTR\n", address & 0xffff);
        listing += line;
    }
    return listing;
}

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
        EXPECT_EQ(run.stdout_bytes, announce_image + console_text(c.listing));
    }
}

// Reading a process's own memory from offset 0 fails at once with an I/O
// error: the failed read ends the listing before its first line.
TEST(VespinReadFailure, ReadErrorEndsTheListing) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(symlink("/proc/self/mem", dir.file("image").c_str()), 0);
    ToolRun run = run_tool(Tool::vespin, {"image"}, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.stdout_bytes, announce_image);
}

}  // namespace
