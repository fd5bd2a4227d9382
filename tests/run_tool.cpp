#include "run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Starts `executable` with `args` in `work_dir`, standard input empty,
// standard output on `stdout_fd` (closed when it is -1) and standard error on
// `stderr_fd`, or passed through when that is -1, and `environment` added to
// its environment; returns its pid, or -1.
pid_t spawn(const std::string &executable, const std::vector<std::string> &args,
            const std::string &work_dir, int stdout_fd, int stderr_fd = -1,
            const std::vector<std::string> &environment = {}, bool ignore_sigpipe = false) {
    // The vector holds bare pointers into environ and the caller's strings, so neither may change
    // before execve. It is filled before the fork, and the child works on its own copy.
    std::vector<char *> envp;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
        bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string &e) {
            // The comparison includes the equals sign, so an added PATHS=x does not displace an
            // inherited PATH entry.
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) envp.push_back(*entry);
    }
    for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(executable.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        if (stdout_fd < 0) {
            close(1);
        } else {
            dup2(stdout_fd, 1);
            // When the descriptor is already 1, dup2 changes nothing and closing it would lose
            // standard output. Otherwise the spare copy is closed so that it does not hold a pipe
            // open.
            if (stdout_fd != 1) close(stdout_fd);
        }
        // A tool starts with SIGPIPE at its default unless asked otherwise,
        // whatever the test process does with it.
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (stderr_fd >= 0) dup2(stderr_fd, 2);
        // The child leaves through _exit, because exit would flush stdio buffers copied from the
        // test process and run its exit handlers a second time. The caller sees 126 for a bad
        // folder and 127 for a failed execve. The folder changes first, so a relative executable
        // path is resolved from work_dir.
        if (chdir(work_dir.c_str()) != 0) _exit(126);
        execve(executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for `pid` and gives its exit status, or -1 when it did not exit.
int exit_status_of(pid_t pid) {
    int status = 0;
    // The check for a positive pid matters: waitpid(-1) would reap whichever child ended first.
    // Death by a signal also gives -1, since WIFEXITED is then false.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// The child wrote through the same open file description, which leaves the offset at the end, so
// the file must be rewound before reading. Call it after the child has been waited for, or the
// bytes may be incomplete.
std::string read_all(std::FILE *file) {
    std::string bytes;
    std::rewind(file);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    return bytes;
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string setting(const char *name, const char *fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The path of the build of `tool` under test.
std::string path_under_test(Tool tool) {
    switch (tool) {
    case Tool::vespin: return setting("VESPIN_UNDER_TEST", VESPIN_PATH);
    case Tool::plovan: return setting("PLOVAN_UNDER_TEST", PLOVAN_PATH);
    case Tool::vespin_source: return setting("VESPIN_SOURCE_UNDER_TEST", VESPIN_SOURCE_PATH);
    }
    return "";
}

// The program that starts `program` with `args` through the launcher, and
// the arguments that it gets.
std::string launched_command(const std::string &program, const std::vector<std::string> &args,
                             std::vector<std::string> &words) {
    // With launcher words "/opt/run -q", the result is /opt/run and words becomes -q, the program,
    // then args. Without a launcher the program itself is returned and words equals args. Whatever
    // words held before is overwritten.
    words = launcher_command();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::string executable = words.front();
    words.erase(words.begin());
    return executable;
}

// Leaves stdout_bytes empty, because standard output goes to the caller's descriptor, which stays
// open in this process.
ToolRun run_into(const std::string &executable, const std::vector<std::string> &args, const std::string &work_dir,
                 int stdout_fd, const std::vector<std::string> &environment, bool ignore_sigpipe) {
    ToolRun result{"", -1, ""};
    std::FILE *error_file = std::tmpfile();
    if (error_file == nullptr) return result;
    pid_t pid = spawn(executable, args, work_dir, stdout_fd, fileno(error_file), environment, ignore_sigpipe);
    result.exit_status = exit_status_of(pid);
    result.stderr_bytes = read_all(error_file);
    std::fclose(error_file);
    return result;
}

}  // namespace

ToolRun run_tool(const std::string &executable, const std::vector<std::string> &args,
                 const std::string &work_dir, const std::vector<std::string> &environment) {
    ToolRun result{"", -1, ""};
    // Standard error goes to a file, so that neither output can block the
    // tool while the other is read.
    std::FILE *error_file = std::tmpfile();
    if (error_file == nullptr) return result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::fclose(error_file);
        return result;
    }
    // Without close-on-exec the tool would inherit the read end and count as a reader of its own
    // output pipe.
    fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = spawn(executable, args, work_dir, pipe_fds[1], fileno(error_file),
                      environment);
    // The parent's write end has to be closed before the loop, or read would never report end of
    // file. If the fork failed, this also makes the loop end at once.
    close(pipe_fds[1]);
    char buffer[65536];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.stdout_bytes.append(buffer, n);
    close(pipe_fds[0]);
    // Waiting comes after draining the pipe. In the other order, a tool that filled the pipe would
    // block on its write while this process waited for it to exit.
    result.exit_status = exit_status_of(pid);
    result.stderr_bytes = read_all(error_file);
    std::fclose(error_file);
    return result;
}

std::vector<std::string> launcher_command() {
    std::vector<std::string> words;
    std::istringstream launcher(setting("TOOL_LAUNCHER", ""));
    for (std::string word; launcher >> word;) {
        // Only the first word is looked up, because execve does not search PATH. A word that is
        // not found stays as written. Splitting is on whitespace with no quoting, so a launcher
        // path cannot contain spaces.
        if (words.empty() && word.find('/') == std::string::npos) {
            std::string found = find_on_path(word);
            if (!found.empty()) word = found;
        }
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> tool_command(Tool tool) {
    std::vector<std::string> words = launcher_command();
    words.push_back(path_under_test(tool));
    return words;
}

ToolRun run_launched(const std::string &program, const std::vector<std::string> &args,
                     const std::string &work_dir, const std::vector<std::string> &environment) {
    std::vector<std::string> words;
    const std::string executable = launched_command(program, args, words);
    return run_tool(executable, words, work_dir, environment);
}

ToolRun run_tool(Tool tool, const std::vector<std::string> &args, const std::string &work_dir,
                 const std::vector<std::string> &environment) {
    return run_launched(path_under_test(tool), args, work_dir, environment);
}

ToolRun run_tool_as_nobody(const std::string &setpriv, Tool tool, const std::vector<std::string> &args,
                           const std::string &work_dir, const std::vector<std::string> &environment) {
    const std::string built = path_under_test(tool);
    TempDir copy_dir;
    // For a path without a slash, npos + 1 wraps to 0 and the whole string is taken as the file
    // name.
    const std::string copy = copy_dir.file(built.substr(built.find_last_of('/') + 1));
    std::string program;
    // mkdtemp makes a folder that only its owner can enter, so both the folder and the copy get
    // mode 0755 to let another user reach and run the tool. The folder is removed when copy_dir
    // goes out of scope, after the run has finished.
    if (copy_dir.path().empty() || !read_file(built, program) || !write_file(copy, program) ||
        chmod(copy.c_str(), 0755) != 0 || chmod(copy_dir.path().c_str(), 0755) != 0)
        return ToolRun{"", -1, "cannot copy " + built + " for the user nobody"};
    // The words nest from the outside in: setpriv drops the user and groups, then starts the
    // launcher if there is one, which starts the copy.
    std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string &word : launcher_command()) words.push_back(word);
    words.push_back(copy);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> nobody = environment;
    for (const std::string &entry : nobody_environment()) nobody.push_back(entry);
    return run_tool(setpriv, words, work_dir, nobody);
}

std::vector<ToolRun> run_tools_at_once(const std::vector<ToolCall> &calls) {
    // Both outputs of each run go to files, which never block a writer.
    struct Started {
        pid_t pid;
        std::FILE *out;
        std::FILE *error;
    };
    std::vector<Started> started;
    // Every call is started before the first wait, so the runs overlap. Results keep the order of
    // the calls, whichever run ends first.
    for (const ToolCall &call : calls) {
        Started run{-1, std::tmpfile(), std::tmpfile()};
        // If either file is missing, pid stays -1 and nothing starts; the second loop then reports
        // -1 and closes the file that did open.
        if (run.out != nullptr && run.error != nullptr) {
            std::vector<std::string> words;
            const std::string executable = launched_command(path_under_test(call.tool), call.args, words);
            run.pid = spawn(executable, words, call.work_dir, fileno(run.out), fileno(run.error));
        }
        started.push_back(run);
    }
    std::vector<ToolRun> results;
    for (const Started &run : started) {
        ToolRun result{"", exit_status_of(run.pid), ""};
        if (run.out != nullptr) {
            result.stdout_bytes = read_all(run.out);
            std::fclose(run.out);
        }
        if (run.error != nullptr) {
            result.stderr_bytes = read_all(run.error);
            std::fclose(run.error);
        }
        results.push_back(result);
    }
    return results;
}

ToolRun run_program_into(const std::string &executable, const std::vector<std::string> &args,
                         const std::string &work_dir, int stdout_fd, const std::vector<std::string> &environment) {
    return run_into(executable, args, work_dir, stdout_fd, environment, false);
}

// An ignored SIGPIPE survives execve, so with ignore_sigpipe a write to a pipe without readers
// fails with EPIPE instead of killing the tool.
ToolRun run_tool_into(Tool tool, const std::vector<std::string> &args, const std::string &work_dir,
                      int stdout_fd, bool ignore_sigpipe) {
    std::vector<std::string> words;
    const std::string executable = launched_command(path_under_test(tool), args, words);
    return run_into(executable, words, work_dir, stdout_fd, {}, ignore_sigpipe);
}

// The current value is joined in because spawn drops an inherited entry of the same name. With a=1
// set and b=2 passed, the entry is ASAN_OPTIONS=a=1:b=2.
std::string asan_options_with(const std::string &options) {
    return "ASAN_OPTIONS=" + setting("ASAN_OPTIONS", "") + ":" + options;
}

bool testing_built_tools() {
    return launcher_command().empty() && path_under_test(Tool::vespin) == VESPIN_PATH &&
           path_under_test(Tool::plovan) == PLOVAN_PATH && path_under_test(Tool::vespin_source) == VESPIN_SOURCE_PATH;
}

bool windows_host() { return setting("TOOL_HOST", "") == "windows"; }

namespace {

std::vector<std::string> environment_entries(const char *name) {
    std::vector<std::string> entries;
    std::istringstream words(setting(name, ""));
    for (std::string word; words >> word;) entries.push_back(word);
    return entries;
}

}  // namespace

std::string ansi_build(Tool tool) {
    return setting(tool == Tool::vespin ? "VESPIN_ANSI_UNDER_TEST" : "PLOVAN_ANSI_UNDER_TEST", "");
}

std::string locale_folder() { return setting("TOOL_LOCALES", ""); }

std::vector<std::string> nobody_environment() { return environment_entries("TOOL_NOBODY_ENVIRONMENT"); }

std::vector<std::string> prompt_environment() { return environment_entries("TOOL_PROMPT_ENVIRONMENT"); }

// Expects an absolute path: on a Windows host /tmp/a becomes Z:\tmp\a. Elsewhere the path is
// returned unchanged.
std::string tool_path(const std::string &path) {
    if (!windows_host()) return path;
    std::string windows = "Z:" + path;
    for (char &c : windows)
        if (c == '/') c = '\\';
    return windows;
}

std::string console_text(const std::string &text) {
    if (!windows_host()) return text;
    std::string stored;
    for (char c : text) {
        // Each newline gains a carriage return, even one that already follows one, so pass text
        // with plain newlines.
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored;
}

BackgroundTool::BackgroundTool(const std::string &executable, const std::vector<std::string> &args,
                               const std::string &work_dir) {
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    pid_ = spawn(executable, args, work_dir, null_fd);
    close(null_fd);
}

BackgroundTool::~BackgroundTool() { stop(); }

bool BackgroundTool::wait_for_text(const std::string &path, const std::string &text,
                                   int limit_seconds) {
    std::string bytes;
    for (int tick = 0; tick < limit_seconds * 20; ++tick) {
        // The exit is sampled before the file is read, so text written just before the tool ended
        // is still found. Checking afterwards could miss it. Each tick sleeps 50 ms, so a limit of
        // 3 seconds means 60 tries, and a limit of 0 returns false without reading.
        bool exited = !running();
        if (read_file(path, bytes) && bytes.find(text) != std::string::npos) return true;
        if (exited) return false;
        usleep(50000);
    }
    return false;
}

bool BackgroundTool::running() {
    if (pid_ <= 0) return false;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That
    // call also reaps it, so pid_ is reset to keep stop() from signalling a pid the system may
    // have reused.
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
}

void BackgroundTool::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait is short; it removes the zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : P_tmpdir) + "/tooltest.XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer. On failure path_ stays empty, which callers can test and the destructor respects.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS
    // removes symbolic links themselves without following them out of the tree.
    nftw(
        path_.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

bool write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here lets a failed write show in the result; the destructor would hide it.
    return bool(out.flush());
}

bool read_file(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::string> list_dir(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order, so sorting makes listings comparable. A folder that cannot be
    // opened looks the same as an empty one.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_tree(const std::string &path) {
    std::vector<std::string> names;
    for (const std::string &name : list_dir(path)) {
        std::string full = path + "/" + name;
        struct stat info;
        // lstat makes a link to a folder count as a plain name, so link cycles cannot cause
        // endless recursion. An empty folder adds no name at all.
        if (lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string &inner : list_tree(full)) names.push_back(name + "/" + inner);
        } else {
            names.push_back(name);
        }
    }
    return names;
}

std::string find_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    // The comparison includes the size so that a final empty entry is visited too; the last step
    // sets start to size + 1 and ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = dir + "/" + name;
        start = end + 1;
        // Only absolute entries: run_tool changes directory before it starts a tool.
        struct stat info;
        if (!dir.empty() && dir[0] == '/' && stat(candidate.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool running_under_ci() {
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
