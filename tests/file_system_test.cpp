// Both tools where the file system or the caller misbehaves: a close that
// fails, as a network file system's does when it writes the data back only
// then; a standard descriptor that the caller closed; an output file that
// another program holds; a file system that refuses flock(). The file
// systems are FUSE mounts of failing_flush_fs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exe_fixture.h"
#include "plovan_host.h"
#include "plovan_messages.h"
#include "run_tool.h"

namespace {

// A folder passed through failing_flush_fs and mounted for the object's life.
class FaultyMount {
public:
    // Mounts it with failing_flush_fs's `arguments` after the folder and the
    // mount point; gives why it could not, or "" once the mount is up.
    std::string start(const std::vector<std::string> &arguments, bool refuse_flock = false) {
        if (dir_.path().empty()) return "no temporary folder";
        if (std::string(FAILING_FLUSH_FS_PATH).empty())
            return "failing_flush_fs was not built: install Debian package libfuse3-dev";
        if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing, or this user may not read and write it";
        fusermount_ = find_on_path("fusermount3");
        if (fusermount_.empty()) return "fusermount3 is missing: install Debian package fuse3";
        if (mkdir(dir_.file("folder").c_str(), 0777) != 0 || mkdir(path().c_str(), 0777) != 0 ||
            !write_file(dir_.file("folder/READY"), "ready"))
            return "cannot make the folders to mount";
        std::vector<std::string> words;
        if (refuse_flock) words.push_back("--refuse-flock");
        words.push_back(dir_.file("folder"));
        words.push_back(path());
        words.insert(words.end(), arguments.begin(), arguments.end());
        file_system_.emplace(FAILING_FLUSH_FS_PATH, words);
        if (!file_system_->wait_for_text(file("READY"), "ready", 20)) return "the FUSE mount did not come up";
        mounted_ = true;
        return "";
    }
    ~FaultyMount() {
        if (mounted_) run_tool(fusermount_, {"-u", "-z", path()});
    }
    std::string path() const { return dir_.file("mount"); }
    std::string file(const std::string &name) const { return path() + "/" + name; }

private:
    TempDir dir_;
    std::string fusermount_;
    std::optional<BackgroundTool> file_system_;
    bool mounted_ = false;
};

#define START_MOUNT(mount, ...)                                                         \
    do {                                                                                \
        const std::string mount_problem = (mount).start(__VA_ARGS__);                   \
        if (!mount_problem.empty()) SKIP_OR_FAIL("no FUSE mount: " + mount_problem);    \
    } while (false)

std::string file_bytes(const std::string &path) {
    std::string bytes;
    EXPECT_TRUE(read_file(path, bytes)) << path;
    return bytes;
}

const std::string image = "\x02\x00\x30" + std::string(200, '\xa3');

// The close of standard output fails for FW.LST: vespin says so and ends
// with status 1, as for any failed write; into OK.LST it writes the listing
// of a plain run. plovan's close failures give 255 without a message.
TEST(FailingClose, EachToolReportsIt) {
    // wine closes the descriptor beneath a handle without looking at the
    // result, so a Windows build cannot learn of the failure there.
    if (windows_host()) GTEST_SKIP() << "wine does not report a failed close() of a host descriptor";
    FaultyMount mount;
    START_MOUNT(mount, {"FW.LST", "FW.ROM", "FW.HEX"});
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("fw.bin"), image));
    const ToolRun plain = run_tool(Tool::vespin, {"fw.bin"}, dir.path());
    ASSERT_EQ(plain.exit_status, 0);

    for (const char *name : {"FW.LST", "OK.LST"}) {
        SCOPED_TRACE(name);
        const bool fails = name[0] == 'F';
        const int fd = open(mount.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        const ToolRun run = run_tool_into(Tool::vespin, {"fw.bin"}, dir.path(), fd);
        close(fd);
        EXPECT_EQ(run.exit_status, fails ? 1 : 0);
        EXPECT_EQ(run.stderr_bytes,
                  fails ? console_text("vespin: cannot write the listing: Input/output error\n") : "");
        EXPECT_EQ(file_bytes(mount.file(name)), plain.stdout_bytes);
    }

    ASSERT_TRUE(write_file(mount.file("FW.EXE"), dos_executable(image)));
    ASSERT_TRUE(write_file(mount.file("OK.EXE"), dos_executable(image)));
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"fw", "8"}, {"fw", "8", "/h"}, {"ok", "8"}, {"ok", "8", "/h"}}) {
        SCOPED_TRACE(args[0] + (args.size() > 2 ? " /h" : ""));
        const ToolRun run = run_tool(Tool::plovan, args, mount.path());
        EXPECT_EQ(run.exit_status, args[0] == "fw" ? 255 : 0);
        EXPECT_EQ(run.stdout_bytes, "");
    }
}

// Started with standard output closed, plovan's message after a failed write
// of the image goes nowhere, never into the image's file: strace fails the
// first write to ROM1.ROM.
TEST(ClosedStandardOutput, PlovanNeverWritesItsMessageIntoTheRom) {
    REQUIRE_TOOL(strace, "strace", "strace");
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("ROM1.EXE"), dos_executable(pattern(100))));
    char folder[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), folder), nullptr);
    std::vector<std::string> args = {"-f", "-o", "/dev/null", "-P", std::string(folder) + "/ROM1.ROM",
                                     "-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=1"};
    for (const std::string &word : tool_command(Tool::plovan)) args.push_back(word);
    args.insert(args.end(), {"rom1", "8"});
    const ToolRun run = run_program_into(strace, args, dir.path(), -1, {asan_options_with("detect_leaks=0")});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(file_bytes(dir.file("ROM1.ROM")), "");
}

// The ways another program holds a file on Linux, which do not all see each
// other: flock(), a classic record lock (fcntl(F_SETLK), lockf()) and an
// open file description lock.
enum class HoldKind { flock_lock, record_lock, ofd_lock };

// Holds a file as another program would, open and locked over all of it,
// until the object goes.
class LockHolder {
public:
    LockHolder(const std::string &path, HoldKind kind) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) return;
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        switch (kind) {
        case HoldKind::flock_lock: held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0; break;
        case HoldKind::record_lock: held_ = fcntl(fd_, F_SETLK, &whole) == 0; break;
        case HoldKind::ofd_lock: held_ = fcntl(fd_, F_OFD_SETLK, &whole) == 0; break;
        }
    }
    ~LockHolder() {
        if (fd_ >= 0) close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// Another program holds the output file, in each of the ways: plovan waits
// for it, gives up after the time that plovan(1) gives, and leaves the file
// as it was. Windows programs see only the locks that Windows itself has,
// which wine keeps as record locks.
TEST(HeldOutputFile, PlovanGivesUpAndLeavesItAsItWas) {
    struct Case {
        const char *what;
        HoldKind kind;
        const char *output;
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases;
    for (const auto &[what, kind] : {std::pair{"flock", HoldKind::flock_lock},
                                     std::pair{"fcntl", HoldKind::record_lock},
                                     std::pair{"OFD", HoldKind::ofd_lock}}) {
        if (windows_host() && kind == HoldKind::flock_lock) continue;
        cases.push_back({what, kind, "ROM1.ROM", {"rom1", "8"}, rom_file_held});
        cases.push_back({what, kind, "ROM1.HEX", {"rom1", "8", "/h"}, hex_file_held});
    }
    const std::string old_bytes = "an older file, left from before";
    std::vector<TempDir> dirs(cases.size());
    std::vector<std::unique_ptr<LockHolder>> holders;
    std::vector<ToolCall> calls;
    std::vector<struct stat> before(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string output = dirs[i].file(cases[i].output);
        ASSERT_TRUE(write_file(dirs[i].file("ROM1.EXE"), dos_executable(pattern(100))));
        ASSERT_TRUE(write_file(output, old_bytes));
        ASSERT_EQ(stat(output.c_str(), &before[i]), 0);
        holders.push_back(std::make_unique<LockHolder>(output, cases[i].kind));
        ASSERT_TRUE(holders.back()->held()) << cases[i].what;
        calls.push_back({Tool::plovan, cases[i].args, dirs[i].path()});
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<ToolRun> runs = run_tools_at_once(calls);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The limit is a safety stop for a run that would wait for ever; a
    // launcher's start takes seconds on a loaded machine.
    EXPECT_GE(took.count(), output_wait_milliseconds);
    EXPECT_LT(took.count(), output_wait_milliseconds + 20000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].what) + " holder of " + cases[i].output);
        EXPECT_EQ(runs[i].exit_status, 1);
        EXPECT_EQ(runs[i].stdout_bytes, console_text(cases[i].message));
        const std::string output = dirs[i].file(cases[i].output);
        EXPECT_EQ(file_bytes(output), old_bytes);
        struct stat after;
        ASSERT_EQ(stat(output.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
    }
}

// Another program holds the output file, then removes it or renames it
// before it lets go: plovan writes a file of the name it was given, never
// the one that is gone, and leaves the renamed file as it was. A launcher
// may take a second or more to start the tool, so the holder waits longer
// before it lets go there.
TEST(HeldOutputFile, RemovedOrRenamedByItsHolderIsOpenedAgain) {
    std::vector<HoldKind> kinds = {HoldKind::record_lock};
    if (!windows_host()) kinds.push_back(HoldKind::flock_lock);
    const std::string old_bytes = "an older file, left from before";
    std::string expected;
    {
        TempDir alone;
        ASSERT_TRUE(write_file(alone.file("ROM1.EXE"), dos_executable(pattern(100))));
        ASSERT_EQ(run_tool(Tool::plovan, {"rom1", "8"}, alone.path()).exit_status, 0);
        ASSERT_TRUE(read_file(alone.file("ROM1.ROM"), expected));
    }
    const auto hold_for = std::chrono::milliseconds(launcher_command().empty() ? 1000 : 3000);
    for (HoldKind kind : kinds)
        for (const bool renamed : {false, true}) {
            SCOPED_TRACE(std::string(kind == HoldKind::flock_lock ? "flock" : "fcntl") +
                         (renamed ? " holder renames it" : " holder removes it"));
            TempDir dir;
            ASSERT_TRUE(write_file(dir.file("ROM1.EXE"), dos_executable(pattern(100))));
            ASSERT_TRUE(write_file(dir.file("ROM1.ROM"), old_bytes));
            auto holder = std::make_unique<LockHolder>(dir.file("ROM1.ROM"), kind);
            ASSERT_TRUE(holder->held());
            std::future<ToolRun> run =
                std::async(std::launch::async, [&] { return run_tool(Tool::plovan, {"rom1", "8"}, dir.path()); });
            std::this_thread::sleep_for(hold_for);
            if (renamed)
                ASSERT_EQ(rename(dir.file("ROM1.ROM").c_str(), dir.file("OLD.ROM").c_str()), 0);
            else
                ASSERT_EQ(unlink(dir.file("ROM1.ROM").c_str()), 0);
            holder.reset();
            const ToolRun result = run.get();
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.stdout_bytes, "");
            EXPECT_TRUE(file_bytes(dir.file("ROM1.ROM")) == expected) << "ROM1.ROM is not the image";
            std::vector<std::string> left = {"ROM1.EXE", "ROM1.ROM"};
            if (renamed) {
                EXPECT_EQ(file_bytes(dir.file("OLD.ROM")), old_bytes);
                left.insert(left.begin(), "OLD.ROM");
            }
            EXPECT_EQ(list_dir(dir.path()), left);
        }
}

// Two runs on one output name, started at once in each of several folders,
// round after round: every run succeeds, and every folder is left with the
// whole image of one of its two runs, never a mix of them. The folders are
// made below `parent`.
void expect_one_whole_image_per_folder(const std::string &parent) {
    struct Case {
        const char *what;
        const char *output;
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    const Case cases[] = {
        {".ROM of 8 and of 32 KB, each with its size byte", "ROM1.ROM", {"rom1", "8", "/s"}, {"rom1", "32", "/s"}},
        {".HEX of 8 and of 32 KB", "ROM1.HEX", {"rom1", "8", "/h"}, {"rom1", "32", "/h"}},
        {".HEX with a checksum and with a size byte", "ROM1.HEX", {"rom1", "8", "/h", "/c"}, {"rom1", "8", "/h", "/s"}},
    };
    constexpr int folders = 8;
    constexpr int rounds = 25;
    const std::string executable = dos_executable(pattern(20000));
    const bool launched = !launcher_command().empty();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.what);
        std::string images[2];
        for (int i = 0; i < 2; ++i) {
            TempDir alone;
            ASSERT_TRUE(write_file(alone.file("ROM1.EXE"), executable));
            ToolRun run = run_tool(Tool::plovan, i == 0 ? c.first : c.second, alone.path());
            ASSERT_EQ(run.exit_status, 0);
            ASSERT_TRUE(read_file(alone.file(c.output), images[i]));
        }
        ASSERT_NE(images[0], images[1]);

        std::vector<std::string> dirs;
        std::vector<ToolCall> calls;
        for (int f = 0; f < folders; ++f) {
            dirs.push_back(parent + "/" + std::to_string(k) + "-" + std::to_string(f));
            ASSERT_EQ(mkdir(dirs.back().c_str(), 0777), 0);
            ASSERT_TRUE(write_file(dirs.back() + "/ROM1.EXE", executable));
            calls.push_back({Tool::plovan, c.first, dirs.back()});
            calls.push_back({Tool::plovan, c.second, dirs.back()});
        }
        int mixed = 0;
        int not_started = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const ToolRun &run : run_tools_at_once(calls)) {
                // plovan says why it fails. Status 1 with nothing said comes
                // from a launcher that did not start it: wine, now and then,
                // when many programs start at once.
                if (launched && run.exit_status == 1 && run.stdout_bytes.empty() && run.stderr_bytes.empty()) {
                    ++not_started;
                    continue;
                }
                EXPECT_EQ(run.exit_status, 0);
                EXPECT_EQ(run.stdout_bytes, "");
                EXPECT_EQ(run.stderr_bytes, "");
            }
            for (const std::string &dir : dirs) {
                std::string left;
                ASSERT_TRUE(read_file(dir + "/" + c.output, left));
                if (left != images[0] && left != images[1]) ++mixed;
            }
        }
        EXPECT_EQ(mixed, 0) << "folders left with neither image, of " << folders * rounds;
        EXPECT_LE(not_started, 2 * folders * rounds / 100) << "runs that the launcher did not start";
    }
}

TEST(ConcurrentRuns, OneNameIsLeftWithOneRunsWholeImage) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    expect_one_whole_image_per_folder(dir.path());
}

// Where flock() is refused, plovan takes a record lock instead.
TEST(ConcurrentRuns, OneWholeImageWhereFlockIsRefused) {
    FaultyMount mount;
    START_MOUNT(mount, {}, true);
    expect_one_whole_image_per_folder(mount.path());
}

}  // namespace
