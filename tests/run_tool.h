// Runs a built tool as a user would and captures what it leaves behind.
#ifndef TESTS_RUN_TOOL_H
#define TESTS_RUN_TOOL_H

#include <initializer_list>
#include <string>
#include <vector>

struct ToolRun {
    std::string stdout_bytes;
    int exit_status;  // 0 to 255, or -1 when the tool did not exit normally
    std::string stderr_bytes;
};

// Runs `executable` (a full path) with `args` in directory `work_dir`,
// standard input empty; returns its stdout, its status and its stderr.
// `environment` holds "NAME=value" entries that are added to the tool's
// environment or replace entries of the same name.
ToolRun run_tool(const std::string &executable, const std::vector<std::string> &args,
                 const std::string &work_dir = ".", const std::vector<std::string> &environment = {});

// The builds of the tools that the end-to-end tests judge. By default the
// ones built with the tests, started directly; at run time
//   VESPIN_UNDER_TEST, PLOVAN_UNDER_TEST, VESPIN_SOURCE_UNDER_TEST  name
//                  other builds of the tools,
//   TOOL_LAUNCHER  a command, split at spaces, that starts them ("wine",
//                  "qemu-s390x -L /usr/s390x-linux-gnu"),
//   TOOL_HOST      "windows" for Windows builds, whose standard output is a
//                  text stream that stores each LF as CR LF and whose rules
//                  differ where a test says so (names in any case, no
//                  signals, no umask); "posix" or unset for a POSIX host.
//   TOOL_NOBODY_ENVIRONMENT  "NAME=value" entries, split at spaces, added to
//                  the environment of a tool that a test runs as the user
//                  "nobody": the launcher's own state for that user, such as
//                  a wine prefix that nobody owns.
//   TOOL_PROMPT_ENVIRONMENT  "NAME=value" entries, split at spaces, added to
//                  the environment of the host's command prompt that a test
//                  starts through the launcher (wine takes the prompt's code
//                  page, 866 in the tests, from the locale).
//   VESPIN_ANSI_UNDER_TEST, PLOVAN_ANSI_UNDER_TEST  Windows builds of the
//                  tools whose manifest does not ask for the UTF-8 code page,
//                  which therefore run in the ANSI code page of the locale.
//   TOOL_LOCALES   a folder of compiled locales (LOCPATH) that holds
//                  de_DE.UTF-8 and ru_RU.UTF-8, in which wine's code pages
//                  are 1252 and 850, and 1251 and 866.
enum class Tool { vespin, plovan, vespin_source };

// The build of `tool` named by VESPIN_ANSI_UNDER_TEST or
// PLOVAN_ANSI_UNDER_TEST; empty when it is not set.
std::string ansi_build(Tool tool);

// TOOL_LOCALES; empty when it is not set.
std::string locale_folder();

// True when the tools under test are Windows programs (TOOL_HOST=windows).
bool windows_host();

// The entries of TOOL_NOBODY_ENVIRONMENT and of TOOL_PROMPT_ENVIRONMENT.
std::vector<std::string> nobody_environment();
std::vector<std::string> prompt_environment();

// An absolute path as the tool under test names it: on a Windows host run
// by wine, whose drive Z: is the root of this file system, "Z:" and the path
// with backslashes; unchanged else.
std::string tool_path(const std::string &path);

// The launcher's words, its program as a full path when PATH has it; empty
// when there is no launcher.
std::vector<std::string> launcher_command();

// The words that start `tool`: the launcher's, then the tool's path.
std::vector<std::string> tool_command(Tool tool);

// Runs `program` with `args` through the launcher of the tools under test,
// or directly when there is none, as run_tool above: another build of a
// tool, or a program of the tools' host such as its command prompt.
ToolRun run_launched(const std::string &program, const std::vector<std::string> &args,
                     const std::string &work_dir = ".", const std::vector<std::string> &environment = {});

// Runs the build of `tool` under test, as run_tool above.
ToolRun run_tool(Tool tool, const std::vector<std::string> &args, const std::string &work_dir = ".",
                 const std::vector<std::string> &environment = {});

// One run of a build under test, for run_tools_at_once.
struct ToolCall {
    Tool tool;
    std::vector<std::string> args;
    std::string work_dir;
};

// Starts every run of `calls` before it waits for any, each as run_tool
// above starts it, and gives their results in the order of `calls`.
std::vector<ToolRun> run_tools_at_once(const std::vector<ToolCall> &calls);

// Runs the build of `tool` under test as run_tool above, but as the user
// "nobody" through `setpriv` (its full path), with TOOL_NOBODY_ENVIRONMENT
// added. The tool is started from a copy in a folder of the test's own that
// nobody may enter, since the build's folder may be one that only its
// owner may enter.
ToolRun run_tool_as_nobody(const std::string &setpriv, Tool tool, const std::vector<std::string> &args,
                           const std::string &work_dir, const std::vector<std::string> &environment = {});

// Runs the build of `tool` under test with its standard output on
// `stdout_fd`, or closed when that is -1, and SIGPIPE ignored when
// `ignore_sigpipe`; stdout_bytes stays empty.
ToolRun run_tool_into(Tool tool, const std::vector<std::string> &args, const std::string &work_dir,
                      int stdout_fd, bool ignore_sigpipe = false);

// As run_tool_into above, for `executable` (a full path) started as it is,
// with `environment` added as run_tool adds it.
ToolRun run_program_into(const std::string &executable, const std::vector<std::string> &args,
                         const std::string &work_dir, int stdout_fd,
                         const std::vector<std::string> &environment = {});

// The ASAN_OPTIONS entry of a tool's environment: the test's own options
// with `options` added. A sanitizer build needs some of its checks off under
// ptrace or a preloaded library.
std::string asan_options_with(const std::string &options);

// True when the tools under test are the ones built with the tests, started
// without a launcher: only then can a test reach into their process (a
// preloaded library, their own C library).
bool testing_built_tools();

// `text` as the tool under test stores it through its standard output or
// standard error: each LF as CR LF on a Windows host, unchanged else.
// Expectations of console bytes pass through this; the bytes of files that
// the tools write do not.
std::string console_text(const std::string &text);

// A tool started in the background with standard input and output on
// /dev/null and standard error passed through. It is stopped by a kill of its
// own pid, and reaped, in stop() or when the object goes.
class BackgroundTool {
public:
    BackgroundTool(const std::string &executable, const std::vector<std::string> &args,
                   const std::string &work_dir = ".");
    ~BackgroundTool();
    BackgroundTool(const BackgroundTool &) = delete;
    BackgroundTool &operator=(const BackgroundTool &) = delete;
    bool running();
    // Polls the file at `path` until it holds `text` (true), or the tool has
    // exited or `limit_seconds` have passed without it (false). The limit is
    // a safety stop for a tool that hangs, not a measure of speed.
    bool wait_for_text(const std::string &path, const std::string &text, int limit_seconds);
    void stop();

private:
    int pid_ = -1;
};

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool write_file(const std::string &path, const std::string &bytes);
// Byte values as a string of those bytes.
std::string bytes(std::initializer_list<int> values);
// Returns false when the file cannot be read.
bool read_file(const std::string &path, std::string &bytes);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string &path);
// Every entry below a directory that is not itself a directory, as a path
// relative to it ("bin/vespin"), sorted.
std::vector<std::string> list_tree(const std::string &path);

// Tools of other projects that tests use as references.
// The full name of the executable `name` found through PATH, or "".
std::string find_on_path(const std::string &name);
// True under CI (environment CI=true), where tests/install_deps.sh has
// installed every reference tool and input.
bool running_under_ci();

// In a test body, for a reference tool or input that this machine lacks:
// ends the test, skipped with `reason` as its message, or failed with it
// under CI. A macro, since only the test body itself can return from it.
#define SKIP_OR_FAIL(reason)                                  \
    do {                                                      \
        const std::string skip_or_fail_reason = (reason);     \
        if (running_under_ci()) FAIL() << skip_or_fail_reason; \
        GTEST_SKIP() << skip_or_fail_reason;                  \
    } while (false)

// In a test body: declares `path_var` as the path of program `name`; when
// the program is missing, SKIP_OR_FAIL with the Debian package that brings it.
#define REQUIRE_TOOL(path_var, name, package)          \
    const std::string path_var = find_on_path(name);   \
    if (path_var.empty()) SKIP_OR_FAIL(name " is missing: install Debian package " package)

#endif
