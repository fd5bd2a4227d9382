// File names in any script on a Windows build, whatever the code page: typed
// in a batch file saved in the command prompt's code page, or given on the
// command line outside the ANSI code page. Each case runs against the build
// under test and against one whose manifest does not ask for the UTF-8 code
// page, as Windows before 10 version 1903 runs every program. On a console,
// vespin shows the name as typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe_fixture.h"
#include "run_tool.h"
#include "vespin_banner.h"

namespace {

struct NameCase {
    const char *name;
    Tool tool;
    const char *locale;  // de_DE: ANSI 1252 and OEM 850; ru_RU: 1251 and 866
    std::string file;    // the file's name as UTF-8: the image, or the base name of the executable
    std::string typed;   // in the prompt's OEM code page; empty: `file` is given as an argument
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

const std::string cafe = "caf\xc3\xa9";  // é: C3 A9 in UTF-8, 82 in 850
const std::string cafe_upper = "CAF\xc3\x89";  // É: C3 89 in UTF-8, 90 in 850
const std::string proshivka = "\xd0\xbf\xd1\x80\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb2\xd0\xba\xd0\xb0";  // прошивка
const std::string proshivka_upper = "\xd0\x9f\xd0\xa0\xd0\x9e\xd0\xa8\xd0\x98\xd0\x92\xd0\x9a\xd0\x90";
const std::string omega = "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1";  // Ωμέγα, in neither 1252 nor 850
const std::string alpha_beta = "\xce\x91\xce\x92\xce\x93";  // ΑΒΓ

const NameCase cases[] = {
    {"vespin_name_typed_in_850", Tool::vespin, "de_DE", cafe + ".bin", "caf\x82.bin"},
    {"vespin_name_typed_in_866", Tool::vespin, "ru_RU", proshivka + ".bin", "\xaf\xe0\xae\xe8\xa8\xa2\xaa\xa0.bin"},
    {"vespin_name_outside_the_ansi_code_page", Tool::vespin, "de_DE", omega + ".bin", ""},
    {"plovan_name_typed_in_850", Tool::plovan, "de_DE", cafe_upper, "CAF\x90"},
    {"plovan_name_typed_in_866", Tool::plovan, "ru_RU", proshivka_upper, "\x8f\x90\x8e\x98\x88\x82\x8a\x80"},
    {"plovan_name_outside_the_ansi_code_page", Tool::plovan, "de_DE", alpha_beta, ""},
};

struct Build {
    const char *label;
    std::string path;
};

// The builds that every case runs against.
std::vector<Build> builds_of(Tool tool) {
    const std::vector<std::string> command = tool_command(tool);
    return {{"build under test", command.back()}, {"build without the UTF-8 request", ansi_build(tool)}};
}

// The environment of a run in `locale`.
std::vector<std::string> locale_environment(const char *locale) {
    return {"LOCPATH=" + locale_folder(), "LC_ALL=" + std::string(locale) + ".UTF-8"};
}

// The command that the case's run starts through the launcher, and its
// arguments: the prompt with a batch file, or the tool itself.
void command_of(const NameCase &c, const std::string &tool, const TempDir &dir, std::string &program,
                std::vector<std::string> &args) {
    const std::vector<std::string> tail =
        c.tool == Tool::vespin ? std::vector<std::string>{} : std::vector<std::string>{"0.5"};
    if (c.typed.empty()) {
        program = tool;
        args = {c.file};
        args.insert(args.end(), tail.begin(), tail.end());
        return;
    }
    std::string line = "@" + tool_path(tool) + " " + c.typed;
    for (const std::string &word : tail) line += " " + word;
    ASSERT_TRUE(write_file(dir.file("typed.bat"), line + "\r\n"));
    program = "cmd";
    args = {"/c", "typed.bat"};
}

class WindowsNames : public testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        if (!windows_host()) GTEST_SKIP() << "names in the code pages of a Windows build (TOOL_HOST=windows)";
        ASSERT_FALSE(ansi_build(GetParam().tool).empty()) << "VESPIN_ANSI_UNDER_TEST and PLOVAN_ANSI_UNDER_TEST";
        ASSERT_FALSE(locale_folder().empty()) << "TOOL_LOCALES";
    }
};

TEST_P(WindowsNames, OpensTheFileInEveryCodePage) {
    const NameCase &c = GetParam();
    for (const Build &build : builds_of(c.tool)) {
        SCOPED_TRACE(build.label);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        if (c.tool == Tool::vespin)
            ASSERT_TRUE(write_file(dir.file(c.file), std::string(1, '\0')));
        else
            ASSERT_TRUE(write_file(dir.file(c.file + ".EXE"), dos_executable("\x55\xaa")));
        std::string program;
        std::vector<std::string> args;
        ASSERT_NO_FATAL_FAILURE(command_of(c, build.path, dir, program, args));
        ToolRun run = run_launched(program, args, dir.path(), locale_environment(c.locale));
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.stderr_bytes, "");
        if (c.tool == Tool::vespin) {
            EXPECT_EQ(run.stdout_bytes, console_text(announce(c.file) + "0000  00               NOP\n"));
            continue;
        }
        EXPECT_EQ(run.stdout_bytes, "");
        std::string rom;
        EXPECT_TRUE(read_file(dir.file(c.file + ".ROM"), rom)) << testing::PrintToString(list_dir(dir.path()));
        EXPECT_EQ(rom.size(), 512u);
    }
}

// What a terminal shows, without the control sequences of wine's console.
std::string shown_text(const std::string &typescript) {
    std::string shown;
    for (std::size_t i = 0; i < typescript.size(); ++i) {
        if (typescript[i] == '\x1b') {
            ++i;
            if (i < typescript.size() && typescript[i] == '[')
                while (++i < typescript.size() && !(typescript[i] >= '@' && typescript[i] <= '~')) {
                }
            continue;
        }
        if (typescript[i] != '\r') shown += typescript[i];
    }
    return shown;
}

std::string shell_quoted(const std::string &word) {
    std::string quoted = "'";
    for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// A console shows the name as it was typed, between the banner and the
// listing; script(1) gives wine a terminal, and so the tool a console.
class WindowsConsoleNames : public WindowsNames {};

TEST_P(WindowsConsoleNames, ShowsTheNameAsTyped) {
    const NameCase &c = GetParam();
    REQUIRE_TOOL(script, "script", "util-linux");
    for (const Build &build : builds_of(c.tool)) {
        SCOPED_TRACE(build.label);
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(write_file(dir.file(c.file), std::string(1, '\0')));
        std::string program;
        std::vector<std::string> args;
        ASSERT_NO_FATAL_FAILURE(command_of(c, build.path, dir, program, args));
        std::string command;
        for (const std::string &word : launcher_command()) command += shell_quoted(word) + " ";
        command += shell_quoted(program);
        for (const std::string &word : args) command += " " + shell_quoted(word);
        ToolRun run = run_tool(script, {"-qec", command, "/dev/null"}, dir.path(), locale_environment(c.locale));
        EXPECT_EQ(run.exit_status, 0);
        const std::string shown = shown_text(run.stdout_bytes);
        const std::size_t banner = shown.find("VESPIN -");
        const std::size_t input = shown.find("\nInput file: " + c.file + "\n\n");
        const std::size_t listing = shown.find("\n0000  00               NOP\n");
        EXPECT_NE(banner, std::string::npos) << shown;
        EXPECT_NE(input, std::string::npos) << shown;
        EXPECT_NE(listing, std::string::npos) << shown;
        EXPECT_LT(banner, input);
        EXPECT_LT(input, listing);
    }
}

std::string case_name(const testing::TestParamInfo<NameCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, WindowsNames, testing::ValuesIn(cases), case_name);
// plovan shows no name.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsConsoleNames, testing::ValuesIn(cases, cases + 3), case_name);

}  // namespace
