// vespin at a Windows command prompt: a batch file run by the host's cmd
// hands vespin the command line as it was typed, quotes included, and
// vespin expands the patterns in it itself. These cases run only against a
// Windows build; on a POSIX host the shell expands patterns before vespin
// starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_tool.h"
#include "vespin_banner.h"

namespace {

// Names as UTF-8, the way vespin gets and prints them.
const std::string cyrillic_zhe = "\xd0\x96";                 // U+0416
const std::string fullwidth_a = "\xef\xbc\xa1";              // U+FF21
const std::string grinning_face = "\xf0\x9f\x98\x80";        // U+1F600, two UTF-16 units
// The same letter as typed at a prompt whose code page is 866.
const std::string cyrillic_zhe_typed = "\x86";

struct PromptCase {
    const char *name;
    std::vector<std::string> entries;  // made in the folder; a name ending in "/" is a folder
    std::string typed;   // the arguments as typed; "@" stands for the folder and "%" for its drive
    std::string listed;  // the first argument that vespin gets
    bool opens;          // it names a file, whose NOP is listed
};

void PrintTo(const PromptCase &c, std::ostream *os) { *os << c.name; }

const std::vector<std::string> mixed_case = {"a.bin", "_x.bin", "B.bin"};
const std::vector<std::string> with_sub = {"sub/", "sub/a.bin", "sub/B.bin", "c.bin"};

const PromptCase cases[] = {
    {"star_gives_the_least_name_in_byte_order", mixed_case, "*.bin", "B.bin", true},
    {"question_mark_gives_the_least_name", mixed_case, "?.bin", "B.bin", true},
    {"pattern_in_another_case_matches", {"a.bin"}, "*.BIN", "a.bin", true},
    {"folder_sorting_first_is_tried", {"0.bin/", "B.bin", "a.bin"}, "*.bin", "0.bin", false},
    {"dot_star_skips_dot_and_dot_dot", {".b", "a"}, ".*", ".b", true},
    {"backslash_folder_part_as_typed", with_sub, "sub\\*.bin", "sub\\B.bin", true},
    {"slash_folder_part_as_typed", with_sub, "sub/*.bin", "sub/B.bin", true},
    {"drive_and_folder_as_typed", with_sub, "@\\sub\\*.bin", "@\\sub\\B.bin", true},
    {"drive_without_folder", mixed_case, "%*.bin", "%B.bin", true},
    {"no_match_stays_as_typed", {"a.bin"}, "*.none", "*.none", false},
    {"quoted_pattern_stays", {"a.bin"}, "\"*.bin\"", "*.bin", false},
    {"partly_quoted_pattern_stays", {"a.bin"}, "\"*\".bin", "*.bin", false},
    {"pattern_in_the_second_argument_is_ignored", {"a.bin", "B.bin"}, "a.bin *.bin", "a.bin", true},
    {"quoted_name_with_a_space", {"my fw.bin"}, "\"my fw.bin\"", "my fw.bin", true},
    {"cyrillic_name_typed", {cyrillic_zhe + ".bin"}, cyrillic_zhe_typed + ".bin", cyrillic_zhe + ".bin", true},
    {"cyrillic_name_matched", {cyrillic_zhe + ".bin"}, "?.bin", cyrillic_zhe + ".bin", true},
    // In UTF-16 the second name would sort first.
    {"order_of_utf8_bytes", {grinning_face + ".bin", fullwidth_a + ".bin"}, "*.bin", fullwidth_a + ".bin",
     true},
};

// `text` with "@" replaced by `folder` and "%" by its drive.
std::string placed(const std::string &text, const std::string &folder) {
    std::string out;
    for (char c : text) {
        if (c == '@')
            out += folder;
        else if (c == '%')
            out += folder.substr(0, folder.find(':') + 1);
        else
            out += c;
    }
    return out;
}

class VespinCommandPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(VespinCommandPrompt, ExpandsThePatternItself) {
    if (!windows_host()) GTEST_SKIP() << "a Windows build's own pattern expansion (TOOL_HOST=windows)";
    const PromptCase &c = GetParam();
    const std::vector<std::string> command = tool_command(Tool::vespin);
    ASSERT_GT(command.size(), 1u) << "a Windows build runs here through a launcher such as wine";

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const std::string &entry : c.entries) {
        if (entry.back() == '/')
            ASSERT_EQ(mkdir(dir.file(entry).c_str(), 0777), 0) << entry;
        else
            ASSERT_TRUE(write_file(dir.file(entry), std::string(1, '\0'))) << entry;
    }
    const std::string folder = tool_path(dir.path());
    ASSERT_TRUE(write_file(dir.file("typed.bat"),
                           "@" + tool_path(command.back()) + " " + placed(c.typed, folder) + "\r\n"));
    ToolRun run = run_launched("cmd", {"/c", "typed.bat"}, dir.path(), prompt_environment());

    const std::string listed = placed(c.listed, folder);
    EXPECT_EQ(run.stdout_bytes, console_text(announce(listed) + (c.opens ? "0000  00               NOP\n"
                                                                          : "Unable to open " + listed + "\n")));
    EXPECT_EQ(run.exit_status, c.opens ? 0 : 1);
    EXPECT_EQ(run.stderr_bytes, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, VespinCommandPrompt, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<PromptCase> &info) { return info.param.name; });

// The program's name ends where the C runtime ends it: at a blank outside
// double quotes, which may stand in any part of it.
TEST(VespinCommandPromptName, EndsAsTheCRuntimeEndsIt) {
    if (!windows_host()) GTEST_SKIP() << "a Windows build's reading of its command line (TOOL_HOST=windows)";
    const std::vector<std::string> command = tool_command(Tool::vespin);
    ASSERT_GT(command.size(), 1u) << "a Windows build runs here through a launcher such as wine";
    const std::string program = tool_path(command.back());
    ASSERT_EQ(program.substr(program.size() - 4), ".exe");
    const std::string stem = program.substr(0, program.size() - 4);
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("a.bin"), std::string(1, '\0')));
    for (const std::string &typed : {"\"" + stem + "\".exe", "\"" + program + "\"", program}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(write_file(dir.file("typed.bat"), "@" + typed + " a.bin\r\n"));
        const ToolRun run = run_launched("cmd", {"/c", "typed.bat"}, dir.path(), prompt_environment());
        EXPECT_EQ(run.stdout_bytes, console_text(announce("a.bin") + "0000  00               NOP\n"));
        EXPECT_EQ(run.exit_status, 0);
    }
}

}  // namespace
