// What a new user runs from the README: the install script, as root and as
// a user with sudo, and the commands that make an option ROM with nasm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string log_of(const TempDir &dir, const char *name) {
    std::string text;
    read_file(dir.file(std::string(name) + ".log"), text);
    return text;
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
            ASSERT_EQ(mkdir(copy.file("tests").c_str(), 0755), 0);
            ASSERT_TRUE(write_file(copy.file(script), text));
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

// The README's nasm commands, taken from the README itself and run as
// typed in a copy of the parts of the tree that they use.
TEST(ReadmeCommands, NasmSourceBecomesAnOptionRom) {
    REQUIRE_TOOL(nasm, "nasm", "nasm");
    std::string readme;
    ASSERT_TRUE(read_file(source_dir + "/README.md", readme));
    const std::string first = "nasm -f bin -o OPTROM.EXE examples/optrom.asm\n";
    std::size_t start = readme.find("```sh\n" + first);
    ASSERT_NE(start, std::string::npos) << "README shows no block of nasm commands";
    start += 6;
    std::string commands = readme.substr(start, readme.find("```", start) - start);
    ASSERT_NE(commands.find("build/rom_converter/plovan OPTROM "), std::string::npos) << commands;

    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("examples").c_str(), 0777), 0);
    std::string source;
    ASSERT_TRUE(read_file(source_dir + "/examples/optrom.asm", source));
    ASSERT_TRUE(write_file(dir.file("examples/optrom.asm"), source));
    ASSERT_EQ(symlink(BUILD_DIR, dir.file("build").c_str()), 0);
    ToolRun run = run_tool("/bin/sh", {"-e", "-c", commands}, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
    EXPECT_EQ(run.stdout_bytes, "");

    std::string exe, rom;
    ASSERT_TRUE(read_file(dir.file("OPTROM.EXE"), exe));
    ASSERT_GT(exe.size(), 512u);
    EXPECT_EQ(exe.substr(0, 2), "MZ");
    EXPECT_EQ(exe.substr(6, 2), std::string(2, '\0')) << "no relocation items";
    EXPECT_EQ(exe[8], char(512 / 16)) << "a header of 512 bytes";
    ASSERT_TRUE(read_file(dir.file("OPTROM.ROM"), rom));
    ASSERT_EQ(rom.size(), 512u);
    EXPECT_EQ(rom.substr(0, 3), "\x55\xaa\x01");
    EXPECT_EQ(byte_sum(rom), 0u);
    // The load image from its fourth byte on; /S set the third.
    EXPECT_EQ(rom.substr(3, exe.size() - 515), exe.substr(515));
}

}  // namespace
