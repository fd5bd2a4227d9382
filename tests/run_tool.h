// Runs a built tool as a user would and captures what it leaves behind.
#ifndef TESTS_RUN_TOOL_H
#define TESTS_RUN_TOOL_H

#include <string>
#include <vector>

struct ToolRun {
    std::string stdout_bytes;
    int exit_status;  // 0 to 255, or -1 when the tool did not exit normally
    std::string stderr_bytes;  // filled by run_tool_with_stderr only
};

// Runs `executable` with `args` in directory `work_dir`, standard input
// empty and standard error passed through; returns its stdout and status.
ToolRun run_tool(const std::string &executable, const std::vector<std::string> &args,
                 const std::string &work_dir = ".");
// As run_tool, but standard error is captured too instead of passed through.
ToolRun run_tool_with_stderr(const std::string &executable, const std::vector<std::string> &args,
                             const std::string &work_dir = ".");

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
// True under CI (environment CI=true), where a missing reference tool or
// input is a failure; elsewhere a test may skip without it.
bool running_under_ci();

#endif
