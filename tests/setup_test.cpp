// What a new user runs from the README: its set-up commands, the install
// script, as root and as a user with sudo, and the sessions it shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "exe_fixture.h"
#include "run_tool.h"

namespace {

const std::string source_dir = SOURCE_DIR;

// A folder of stand-ins for apt-get, npm and sudo that log their arguments
// into LOG_DIR instead of doing anything.
void make_stand_ins(const TempDir &dir) {
    for (const char *name : {"apt-get", "npm", "sudo"}) {
        std::string path = dir.file(name);
        ASSERT_TRUE(write_file(path, std::string("#!/bin/sh\necho \"$*\" >> \"$LOG_DIR/") + name + ".log\"\n"));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
}

std::string read_readme() {
    std::string readme;
    read_file(source_dir + "/README.md", readme);
    return readme;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Whether `actual` is `shown` where each "..." line of `shown` stands for
// any number of lines.
bool matches_shown(const std::vector<std::string> &actual, std::size_t a, const std::vector<std::string> &shown,
                   std::size_t s) {
    if (s == shown.size()) return a == actual.size();
    if (shown[s] == "...") {
        for (std::size_t next = a; next <= actual.size(); ++next)
            if (matches_shown(actual, next, shown, s + 1)) return true;
        return false;
    }
    return a < actual.size() && actual[a] == shown[s] && matches_shown(actual, a + 1, shown, s + 1);
}

std::string log_of(const TempDir &dir, const char *name) {
    std::string text;
    read_file(dir.file(std::string(name) + ".log"), text);
    return text;
}

// Lays out in `dir` what a README command sees in a checkout after the
// build: the example `name` in examples/ and the build folder as build/.
bool checkout_with_example(const TempDir &dir, const char *name) {
    std::string bytes;
    return mkdir(dir.file("examples").c_str(), 0777) == 0 &&
           read_file(source_dir + "/examples/" + name, bytes) &&
           write_file(dir.file(std::string("examples/") + name), bytes) &&
           symlink(BUILD_DIR, dir.file("build").c_str()) == 0;
}

// Root installs at once; anyone else hands the script to sudo, unchanged.
TEST(InstallScript, RaisesItselfWithSudoOnlyWhenNotRoot) {
    const std::string script = "tests/install_deps.sh";
    struct Case {
        const char *who;
        bool as_root;
    };
    std::vector<Case> cases = {{"the user running the tests", geteuid() == 0}};
    if (geteuid() == 0) cases.push_back({"user nobody", false});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(make_stand_ins(dir));
        const std::vector<std::string> environment = {"PATH=" + dir.path() + ":/usr/bin:/bin",
                                                      "LOG_DIR=" + dir.path()};
        ToolRun run;
        if (std::string(c.who) == "user nobody") {
            // A copy of the script in a folder that nobody may enter: the
            // checkout may be one that only its owner may enter.
            REQUIRE_TOOL(setpriv, "setpriv", "util-linux");
            TempDir copy;
            std::string text;
            ASSERT_TRUE(read_file(source_dir + "/" + script, text));
            // Modes of their own: the umask may keep others out.
            ASSERT_EQ(mkdir(copy.file("tests").c_str(), 0755), 0);
            ASSERT_TRUE(write_file(copy.file(script), text));
            ASSERT_EQ(chmod(copy.file(script).c_str(), 0644), 0);
            ASSERT_EQ(chmod(copy.file("tests").c_str(), 0755), 0);
            ASSERT_EQ(chmod(copy.path().c_str(), 0755), 0);
            run = run_tool(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", script},
                           copy.path(), environment);
        } else {
            run = run_tool("/bin/sh", {script}, source_dir, environment);
        }
        EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
        if (c.as_root) {
            EXPECT_EQ(log_of(dir, "sudo"), "");
            std::string apt = log_of(dir, "apt-get");
            EXPECT_EQ(apt.rfind("update\ninstall -y --no-install-recommends ", 0), 0u) << apt;
            EXPECT_EQ(log_of(dir, "npm"), "ci --no-audit --no-fund\n");
        } else {
            EXPECT_EQ(log_of(dir, "sudo"), "sh " + script + "\n");
            EXPECT_EQ(log_of(dir, "apt-get"), "");
            EXPECT_EQ(log_of(dir, "npm"), "");
        }
    }
}

// The README's first block holds the two set-up commands, one a line and
// short enough to read: the build and a listing of the sample, then the
// install script and the whole suite, which CI runs as they stand. The
// listing is run as typed; the build before it is the one under test.
TEST(ReadmeCommands, SetUpCommandsBuildListAndTest) {
    const std::string readme = read_readme();
    std::size_t start = readme.find("```sh\n");
    ASSERT_NE(start, std::string::npos) << "README shows no commands";
    ASSERT_LT(start, readme.find("\n## ")) << "the set-up commands come before the first section";
    start += 6;
    const std::vector<std::string> commands = lines_of(readme.substr(start, readme.find("```", start) - start));
    ASSERT_EQ(commands.size(), 2u);
    for (const std::string &command : commands) EXPECT_LT(command.size(), 160u) << command;
    const std::string build = "cmake -S . -B build && cmake --build build -j --target vespin && ";
    ASSERT_EQ(commands[0].rfind(build, 0), 0u) << commands[0];
    const std::string listing = commands[0].substr(build.size());
    EXPECT_EQ(listing, "build/disassembler/vespin examples/blink.bin");
    EXPECT_EQ(commands[1], "sh tests/install_deps.sh && sh tests/run_all.sh");

    std::string ci;
    ASSERT_TRUE(read_file(source_dir + "/.ci/run", ci));
    std::size_t at = 0;
    for (const char *step : {"\nsh tests/install_deps.sh\n", "\nsh tests/run_all.sh\n"}) {
        at = ci.find(step, at);
        EXPECT_NE(at, std::string::npos) << ".ci/run lacks, or runs out of order: " << step;
    }

    TempDir dir;
    ASSERT_TRUE(checkout_with_example(dir, "blink.bin"));
    ToolRun run = run_tool("/bin/sh", {"-e", "-c", listing}, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
    EXPECT_EQ(run.stderr_bytes, "");
    EXPECT_EQ(run.stdout_bytes.rfind("VESPIN -\t", 0), 0u);
    EXPECT_NE(run.stdout_bytes.find("Input file: examples/blink.bin\r\n\n0000  020030   0       LJMP 0030\n"),
              std::string::npos)
        << run.stdout_bytes;
}

// The README's copies of the version, in the banner, file names and
// packages it shows, are the project's.
TEST(ReadmeCommands, NameTheProjectsVersion) {
    const std::string readme = read_readme();
    int copies = 0;
    for (std::size_t at = 0; (at = readme.find_first_of("0123456789", at)) != std::string::npos;) {
        std::size_t end = readme.find_first_not_of("0123456789.", at);
        if (end == std::string::npos) end = readme.size();
        const std::string number = readme.substr(at, end - at);
        const bool version = std::count(number.begin(), number.end(), '.') == 2 && number.back() != '.';
        const bool named = at >= 8 && (readme.compare(at - 8, 8, "version ") == 0 ||
                                       readme.compare(at - 1, 1, "_") == 0 || readme.compare(at - 1, 1, "-") == 0 ||
                                       readme.compare(at - 1, 1, "v") == 0);
        if (version && named) {
            ++copies;
            EXPECT_EQ(number, PROJECT_VERSION_TEXT) << readme.substr(at - 8, 40);
        }
        at = end;
    }
    EXPECT_GE(copies, 3);
}

// On a machine with a compiler alone the first command still works: the
// configuration says once that the tests are not built, and why.
TEST(ReadmeCommands, FirstCommandNeedsNoGoogleTest) {
    REQUIRE_TOOL(cmake, "cmake", "cmake");
    TempDir dir;
    const ToolRun configure = run_tool(cmake, {"-S", source_dir, "-B", dir.file("build"),
                                               "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE"});
    ASSERT_EQ(configure.exit_status, 0) << configure.stdout_bytes << configure.stderr_bytes;
    const std::string note = "GoogleTest not found: the tools are built, the tests are not";
    const std::size_t at = configure.stdout_bytes.find(note);
    EXPECT_NE(at, std::string::npos) << configure.stdout_bytes;
    EXPECT_EQ(configure.stdout_bytes.find(note, at + 1), std::string::npos) << "said more than once";
    const ToolRun build = run_tool(cmake, {"--build", dir.file("build"), "-j", "4", "--target", "vespin"});
    EXPECT_EQ(build.exit_status, 0) << build.stdout_bytes;
    EXPECT_EQ(run_tool(dir.file("build/disassembler/vespin"), {}).exit_status, 0);
}

// The README's sessions (blocks of "$ " commands and their output) give
// what they show when typed at the top of a built tree, with the built tools
// on PATH: each line as shown, CR LF read as a line end, and "..." for any
// number of lines. `cd` moves the session to another folder.
TEST(ReadmeCommands, SessionsGiveWhatTheyShow) {
    const std::string readme = read_readme();
    TempDir dir;
    for (const char *folder :
         {"examples", "build", "build/examples", "build/disassembler", "build/rom_converter", "build/source_writer"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0777), 0) << folder;
    std::string image, sample;
    ASSERT_TRUE(read_file(source_dir + "/examples/blink.bin", image));
    ASSERT_TRUE(write_file(dir.file("examples/blink.bin"), image));
    ASSERT_TRUE(read_file(BUILD_DIR "/examples/OPTROM.EXE", sample));
    ASSERT_TRUE(write_file(dir.file("build/examples/OPTROM.EXE"), sample));
    for (const char *tool : {"disassembler/vespin", "rom_converter/plovan", "source_writer/vespin-source"})
        ASSERT_EQ(symlink((std::string(BUILD_DIR) + "/" + tool).c_str(), dir.file(std::string("build/") + tool).c_str()),
                  0);
    const std::vector<std::string> environment = {"PATH=" + dir.file("build/disassembler") + ":" +
                                                  dir.file("build/rom_converter") + ":" +
                                                  dir.file("build/source_writer") + ":/usr/bin:/bin"};

    int sessions = 0;
    for (std::size_t start = readme.find("```\n$ "); start != std::string::npos;
         start = readme.find("```\n$ ", start)) {
        start += 4;
        const std::size_t end = readme.find("```", start);
        const std::vector<std::string> lines = lines_of(readme.substr(start, end - start));
        start = end + 3;
        ++sessions;
        std::string folder = dir.path();
        for (std::size_t i = 0; i < lines.size();) {
            const std::string command = lines[i].substr(2);
            std::vector<std::string> shown;
            for (++i; i < lines.size() && lines[i].rfind("$ ", 0) != 0; ++i) shown.push_back(lines[i]);
            SCOPED_TRACE(command);
            if (command.rfind("cd ", 0) == 0) {
                folder += "/" + command.substr(3);
                ASSERT_TRUE(shown.empty());
                continue;
            }
            ToolRun run = run_tool("/bin/sh", {"-e", "-c", command}, folder, environment);
            EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
            EXPECT_EQ(run.stderr_bytes, "");
            std::string output;
            for (char c : run.stdout_bytes)
                if (c != '\r') output += c;
            EXPECT_TRUE(matches_shown(lines_of(output), 0, shown, 0)) << output;
        }
    }
    EXPECT_EQ(sessions, 3) << "a session of vespin, one of vespin-source and one of plovan";
}

}  // namespace
