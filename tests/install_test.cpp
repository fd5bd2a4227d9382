// Installation tests: the manual pages lint clean and render, `cmake
// --install` lays out the tools and pages, and the Debian package holds them
// and runs them from a scratch root as the build tree's tools run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

const std::string source_dir = SOURCE_DIR;
const std::string build_dir = BUILD_DIR;
const std::vector<std::string> manual_pages = {"vespin", "plovan", "vespin-source"};

std::string page_source(const std::string &tool) { return source_dir + "/man/" + tool + ".1"; }

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string &text) {
    std::size_t end = text.find_last_not_of(" \n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

TEST(ManualPages, LintCleanWithMandoc) {
    REQUIRE_TOOL(mandoc, "mandoc", "mandoc");
    // makewhatis comes with mandoc, in a folder that a user's PATH may lack.
    std::string makewhatis = find_on_path("makewhatis");
    if (makewhatis.empty()) makewhatis = "/usr/sbin/makewhatis";
    // The pages sit in an indexed manual tree of their own, so that their
    // references to each other are found.
    TempDir tree;
    ASSERT_EQ(mkdir(tree.file("man1").c_str(), 0755), 0);
    for (const std::string &tool : manual_pages) {
        std::string page;
        ASSERT_TRUE(read_file(page_source(tool), page)) << tool;
        ASSERT_TRUE(write_file(tree.file("man1/" + tool + ".1"), page)) << tool;
    }
    ASSERT_EQ(run_tool(makewhatis, {tree.path()}).exit_status, 0);
    for (const std::string &tool : manual_pages) {
        SCOPED_TRACE(tool);
        ToolRun run = run_tool(
            mandoc, {"-T", "lint", "-W", "style", "-M", tree.path(), tree.file("man1/" + tool + ".1")});
        EXPECT_EQ(run.stdout_bytes + run.stderr_bytes, "");
        EXPECT_EQ(run.exit_status, 0);
    }
}

// The footer names the project and the version that the banner shows.
TEST(ManualPages, NameTheProjectAndItsVersion) {
    for (const std::string &tool : manual_pages) {
        std::string page;
        ASSERT_TRUE(read_file(page_source(tool), page)) << tool;
        EXPECT_NE(page.find("\n.Os vespin-plovan " PROJECT_VERSION_TEXT "\n"), std::string::npos) << tool;
    }
}

TEST(ManualPages, RenderWithoutGroffWarnings) {
    REQUIRE_TOOL(man, "man", "man-db");
    for (const std::string &tool : manual_pages) {
        SCOPED_TRACE(tool);
        ToolRun run = run_tool(man, {"--warnings", "-l", page_source(tool)});
        EXPECT_EQ(run.stderr_bytes, "");
        EXPECT_EQ(run.exit_status, 0);
    }
}

TEST(ManualPages, ManShowsThemReadably) {
    REQUIRE_TOOL(man, "man", "man-db");
    for (const std::string &tool : manual_pages) {
        SCOPED_TRACE(tool);
        ToolRun run = run_tool(man, {"-l", page_source(tool)});
        EXPECT_EQ(run.exit_status, 0);
        std::vector<std::string> lines = lines_of(run.stdout_bytes);
        ASSERT_GT(lines.size(), 40u);
        std::size_t synopsis = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].find('\b'), std::string::npos) << "overstruck line " << i;
            EXPECT_NE(lines[i].rfind(".", 0), 0u) << "a request left as text: " << lines[i];
            if (lines[i] == "SYNOPSIS") synopsis = i;
        }
        EXPECT_NE(run.stdout_bytes.find("\nNAME\n     " + tool + " "), std::string::npos);
        ASSERT_GT(synopsis, 0u);
        ASSERT_LT(synopsis + 1, lines.size());
        EXPECT_EQ(lines[synopsis + 1].rfind("     " + tool + " ", 0), 0u) << lines[synopsis + 1];
        for (const char *section : {"DESCRIPTION", "EXIT STATUS", "EXAMPLES", "BUGS"})
            EXPECT_NE(run.stdout_bytes.find(std::string("\n") + section + "\n"), std::string::npos)
                << section;
    }
}

// What a run leaves behind in its folder.
struct Outcome {
    ToolRun run;
    std::vector<std::string> files;     // the folder's names after the run
    std::vector<std::string> contents;  // their bytes, in the same order
};

// Runs `command` (a program and its first arguments) with `args` in a fresh
// folder that holds a copy of the file `input` named `input_name`.
void run_on_copy(const std::vector<std::string> &command, const std::string &input,
                 const std::string &input_name, const std::vector<std::string> &args,
                 Outcome &outcome) {
    TempDir dir;
    std::string bytes;
    ASSERT_TRUE(read_file(input, bytes)) << input;
    ASSERT_TRUE(write_file(dir.file(input_name), bytes));
    std::vector<std::string> words(command.begin() + 1, command.end());
    words.insert(words.end(), args.begin(), args.end());
    outcome.run = run_tool(command.front(), words, dir.path());
    outcome.files = list_dir(dir.path());
    for (const std::string &name : outcome.files) {
        ASSERT_TRUE(read_file(dir.file(name), bytes)) << name;
        outcome.contents.push_back(bytes);
    }
}

// The tools in `bin_dir`, started by `launcher` when it has words, must do
// on the samples what the build tree's do.
void expect_same_runs_as_build_tree(const std::string &bin_dir,
                                    const std::vector<std::string> &launcher = {}) {
    struct Case {
        std::string tool, built, input, input_name;
        std::vector<std::string> args, files_after;
    };
    const std::string blink = source_dir + "/examples/blink.bin";
    const Case cases[] = {
        {"vespin", VESPIN_PATH, blink, "blink.bin", {"blink.bin"}, {"blink.bin"}},
        {"vespin-source", VESPIN_SOURCE_PATH, blink, "blink.bin", {"blink.bin"}, {"blink.bin"}},
        {"plovan", PLOVAN_PATH, SAMPLE_EXE_PATH, "OPTROM.EXE", {"optrom", "8"},
         {"OPTROM.EXE", "OPTROM.ROM"}},
        {"plovan", PLOVAN_PATH, SAMPLE_EXE_PATH, "OPTROM.EXE", {"optrom", "8", "/a"},
         {"OPTROM.EXE", "OPTROM.ROM"}},
        {"plovan", PLOVAN_PATH, SAMPLE_EXE_PATH, "OPTROM.EXE",
         {"optrom", "8", "/t", "/s", "/c", "/h"}, {"OPTROM.EXE", "OPTROM.HEX"}},
    };
    for (const Case &c : cases) {
        std::string trace = c.tool;
        for (const std::string &arg : c.args) trace += " " + arg;
        SCOPED_TRACE(trace);
        Outcome ours, installed;
        std::vector<std::string> command = launcher;
        command.push_back(bin_dir + "/" + c.tool);
        ASSERT_NO_FATAL_FAILURE(run_on_copy({c.built}, c.input, c.input_name, c.args, ours));
        ASSERT_NO_FATAL_FAILURE(run_on_copy(command, c.input, c.input_name, c.args, installed));
        EXPECT_EQ(ours.run.exit_status, 0);
        EXPECT_EQ(ours.files, c.files_after);
        EXPECT_EQ(installed.run.exit_status, ours.run.exit_status);
        EXPECT_EQ(installed.run.stdout_bytes, ours.run.stdout_bytes);
        EXPECT_EQ(installed.files, ours.files);
        EXPECT_TRUE(installed.contents == ours.contents) << "the files made differ";
    }
}

TEST(CmakeInstall, PutsToolsUnderBinAndPagesUnderShareMan) {
    TempDir prefix;
    ToolRun install = run_tool(CMAKE_PATH, {"--install", build_dir, "--prefix", prefix.path()});
    ASSERT_EQ(install.exit_status, 0) << install.stdout_bytes;
    EXPECT_EQ(list_tree(prefix.path()), (std::vector<std::string>{
                                            "bin/plovan",
                                            "bin/vespin",
                                            "bin/vespin-source",
                                            "share/doc/vespin-plovan/changelog",
                                            "share/doc/vespin-plovan/copyright",
                                            "share/man/man1/plovan.1",
                                            "share/man/man1/vespin-source.1",
                                            "share/man/man1/vespin.1",
                                        }));
    for (const std::string &tool : manual_pages) {
        std::string installed, source;
        ASSERT_TRUE(read_file(prefix.file("share/man/man1/" + tool + ".1"), installed));
        ASSERT_TRUE(read_file(page_source(tool), source));
        EXPECT_EQ(installed, source) << tool;
    }
    expect_same_runs_as_build_tree(prefix.file("bin"));
}

class DebianPackage : public testing::Test {
protected:
    // Makes the package with cpack in a scratch folder and sets `deb`.
    void SetUp() override {
        REQUIRE_TOOL(dpkg_deb_path, "dpkg-deb", "dpkg");
        REQUIRE_TOOL(dpkg_path, "dpkg", "dpkg");
        // cpack runs these two to work out the package's dependencies.
        REQUIRE_TOOL(shlibdeps, "dpkg-shlibdeps", "dpkg-dev");
        REQUIRE_TOOL(file, "file", "file");
        dpkg_deb = dpkg_deb_path;
        dpkg = dpkg_path;
        // A packager's bare cpack, under the umask that keeps the most out:
        // the package must not take its folders' modes from it.
        const mode_t saved_umask = umask(077);
        ToolRun cpack = run_tool(CPACK_PATH, {"--config", build_dir + "/CPackConfig.cmake", "-G",
                                              "DEB", "-B", out.path()});
        umask(saved_umask);
        ASSERT_EQ(cpack.exit_status, 0) << cpack.stdout_bytes;
        for (const std::string &name : list_dir(out.path()))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) {
                ASSERT_TRUE(deb.empty()) << "a second package: " << name;
                deb = out.file(name);
            }
        ASSERT_FALSE(deb.empty()) << "cpack made no .deb:\n" << cpack.stdout_bytes;
    }

    std::string field(const std::string &name) {
        return trimmed(run_tool(dpkg_deb, {"-f", deb, name}).stdout_bytes);
    }

    std::string dpkg_deb, dpkg;
    TempDir out;
    std::string deb;
};

// The package's entries as "mode owner path", from `dpkg-deb -c`.
std::vector<std::string> package_entries(const std::string &dpkg_deb, const std::string &deb) {
    ToolRun list = run_tool(dpkg_deb, {"-c", deb});
    EXPECT_EQ(list.exit_status, 0);
    // Each line: mode, owner, size, date, time, path.
    std::vector<std::string> entries;
    for (const std::string &line : lines_of(list.stdout_bytes)) {
        std::istringstream in(line);
        std::string mode, owner, size, date, time, path;
        in >> mode >> owner >> size >> date >> time >> path;
        entries.push_back(mode + " " + owner + " " + path);
    }
    return entries;
}

const std::vector<std::string> package_layout = {
    "drwxr-xr-x root/root ./usr/",
    "drwxr-xr-x root/root ./usr/bin/",
    "-rwxr-xr-x root/root ./usr/bin/plovan",
    "-rwxr-xr-x root/root ./usr/bin/vespin",
    "-rwxr-xr-x root/root ./usr/bin/vespin-source",
    "drwxr-xr-x root/root ./usr/share/",
    "drwxr-xr-x root/root ./usr/share/doc/",
    "drwxr-xr-x root/root ./usr/share/doc/vespin-plovan/",
    "-rw-r--r-- root/root ./usr/share/doc/vespin-plovan/changelog.gz",
    "-rw-r--r-- root/root ./usr/share/doc/vespin-plovan/copyright",
    "drwxr-xr-x root/root ./usr/share/man/",
    "drwxr-xr-x root/root ./usr/share/man/man1/",
    "-rw-r--r-- root/root ./usr/share/man/man1/plovan.1.gz",
    "-rw-r--r-- root/root ./usr/share/man/man1/vespin-source.1.gz",
    "-rw-r--r-- root/root ./usr/share/man/man1/vespin.1.gz",
};

TEST_F(DebianPackage, HoldsBothToolsTheirPagesAndTheCopyright) {
    EXPECT_EQ(package_entries(dpkg_deb, deb), package_layout);
}

TEST_F(DebianPackage, ControlFieldsNameTheProject) {
    EXPECT_EQ(field("Package"), "vespin-plovan");
    EXPECT_EQ(field("Version"), PROJECT_VERSION_TEXT);
    EXPECT_EQ(field("Maintainer"), "vespin and plovan maintainers <maintainers@vespin-plovan.invalid>");
    EXPECT_EQ(field("Architecture"),
              trimmed(run_tool(dpkg, {"--print-architecture"}).stdout_bytes));
    EXPECT_EQ(field("Section"), "electronics");
    EXPECT_NE(field("Depends").find("libc6"), std::string::npos);
    std::vector<std::string> description = lines_of(field("Description"));
    ASSERT_GT(description.size(), 5u);
    EXPECT_EQ(description[0], "8051 disassembler and DOS executable to ROM image converter");
    for (std::size_t i = 1; i < description.size(); ++i)
        EXPECT_EQ(description[i].rfind(" ", 0), 0u) << description[i];
}

TEST_F(DebianPackage, InstalledToolsRunFromAScratchRoot) {
    TempDir root;
    ASSERT_EQ(run_tool(dpkg, {"-x", deb, root.path()}).exit_status, 0);

    expect_same_runs_as_build_tree(root.file("usr/bin"));

    // The first line of the banner ends with the package's version.
    ToolRun listing = run_tool(root.file("usr/bin/vespin"), {"-"});
    std::string first_line = listing.stdout_bytes.substr(0, listing.stdout_bytes.find('\n') + 1);
    std::string version_end = " version " + field("Version") + "\r\n";
    EXPECT_TRUE(first_line.size() > version_end.size() &&
                first_line.compare(first_line.size() - version_end.size(), version_end.size(),
                                   version_end) == 0)
        << first_line;

    REQUIRE_TOOL(gzip, "gzip", "gzip");
    for (const std::string &tool : manual_pages) {
        std::string source;
        ASSERT_TRUE(read_file(page_source(tool), source));
        ToolRun page = run_tool(gzip, {"-dc", root.file("usr/share/man/man1/" + tool + ".1.gz")});
        EXPECT_EQ(page.exit_status, 0) << tool;
        EXPECT_EQ(page.stdout_bytes, source) << tool;
    }
}

// lintian, with every tag shown, pedantic ones too, finds nothing to say:
// no error, warning or information.
TEST_F(DebianPackage, LintianFindsNothing) {
    // A debug or sanitizer build is built without the optimiser, which the
    // checked string and memory calls need: its package is no release.
    if (std::string(BUILD_TYPE) != "Release") GTEST_SKIP() << "the package of a " BUILD_TYPE " build is no release";
    REQUIRE_TOOL(lintian, "lintian", "lintian");
    ToolRun run = run_tool(lintian, {"--pedantic", "--display-info", "--display-experimental",
                                     "--fail-on", "error,warning,info,pedantic", deb});
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
}

// CPack's source package holds the sources alone: none of the build
// folders, node's packages or git's own files that a checkout has beside
// them.
TEST(SourcePackage, HoldsNoBuildFolders) {
    TempDir out;
    ToolRun cpack = run_tool(CPACK_PATH, {"--config", build_dir + "/CPackSourceConfig.cmake", "-G", "TGZ",
                                          "-B", out.path()});
    ASSERT_EQ(cpack.exit_status, 0) << cpack.stdout_bytes;
    std::string tarball;
    for (const std::string &name : list_dir(out.path()))
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.gz") == 0) tarball = out.file(name);
    ASSERT_FALSE(tarball.empty()) << cpack.stdout_bytes;
    REQUIRE_TOOL(tar, "tar", "tar");
    ToolRun list = run_tool(tar, {"-tzf", tarball});
    ASSERT_EQ(list.exit_status, 0);
    bool sources = false;
    for (const std::string &entry : lines_of(list.stdout_bytes)) {
        sources |= entry.find("/disassembler/opcode_table.cpp") != std::string::npos;
        for (const char *unwanted : {"/build/", "/build-", "/node_modules/", "/.git/"})
            EXPECT_EQ(entry.find(unwanted), std::string::npos) << entry;
    }
    EXPECT_TRUE(sources) << "the sources are missing";
}

// The newest entry of the changelog is the package's version.
TEST_F(DebianPackage, ChangelogStartsWithThisVersion) {
    REQUIRE_TOOL(gzip, "gzip", "gzip");
    TempDir root;
    ASSERT_EQ(run_tool(dpkg, {"-x", deb, root.path()}).exit_status, 0);
    ToolRun changelog = run_tool(gzip, {"-dc", root.file("usr/share/doc/vespin-plovan/changelog.gz")});
    ASSERT_EQ(changelog.exit_status, 0);
    EXPECT_EQ(changelog.stdout_bytes.substr(0, changelog.stdout_bytes.find('\n')),
              "vespin-plovan (" + field("Version") + ") unstable; urgency=medium");
}

// The package of a build for another machine (tests/run_cpus.sh), named by
// PACKAGE_UNDER_TEST; TOOL_LAUNCHER is the command that runs its tools here,
// such as qemu-aarch64 -L /usr/aarch64-linux-gnu. A run that names no
// package has none to test.
TEST(ForeignPackage, IsLabelledForItsMachineAndItsToolsRunAsTheBuildTreesDo) {
    const char *named = std::getenv("PACKAGE_UNDER_TEST");
    if (named == nullptr || *named == '\0')
        GTEST_SKIP() << "PACKAGE_UNDER_TEST names no package (tests/run_cpus.sh names the arm64 one)";
    REQUIRE_TOOL(dpkg_deb, "dpkg-deb", "dpkg");
    REQUIRE_TOOL(dpkg, "dpkg", "dpkg");
    const std::string deb = named;
    struct stat info;
    ASSERT_EQ(stat(deb.c_str(), &info), 0) << "no package " << deb;
    const std::vector<std::string> launcher = launcher_command();
    ASSERT_FALSE(launcher.empty()) << "TOOL_LAUNCHER names no command for the package's tools";
    if (launcher.front().find('/') == std::string::npos)
        SKIP_OR_FAIL("the launcher " + launcher.front() + " is missing");
    auto field = [&](const std::string &name) {
        return trimmed(run_tool(dpkg_deb, {"-f", deb, name}).stdout_bytes);
    };

    const std::string architecture = field("Architecture");
    EXPECT_NE(architecture, trimmed(run_tool(dpkg, {"--print-architecture"}).stdout_bytes));
    EXPECT_EQ(deb.substr(deb.rfind('/') + 1),
              "vespin-plovan_" PROJECT_VERSION_TEXT "_" + architecture + ".deb");
    EXPECT_EQ(field("Package"), "vespin-plovan");
    EXPECT_EQ(field("Version"), PROJECT_VERSION_TEXT);
    // The tools use the machine's own C and C++ libraries, as the native
    // package does, and lintian finds nothing to say of it either.
    const std::string depends = field("Depends");
    for (const char *library : {"libc6 (>= ", "libstdc++6", "libgcc-s1"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    EXPECT_EQ(depends.find(':'), std::string::npos) << depends;
    EXPECT_EQ(package_entries(dpkg_deb, deb), package_layout);
    REQUIRE_TOOL(lintian, "lintian", "lintian");
    ToolRun lint = run_tool(lintian, {"--pedantic", "--display-info", "--display-experimental",
                                      "--fail-on", "error,warning,info,pedantic", deb});
    EXPECT_EQ(lint.stdout_bytes, "");
    EXPECT_EQ(lint.exit_status, 0) << lint.stderr_bytes;

    TempDir root;
    ASSERT_EQ(run_tool(dpkg_deb, {"-x", deb, root.path()}).exit_status, 0);
    expect_same_runs_as_build_tree(root.file("usr/bin"), launcher);
}

}  // namespace
