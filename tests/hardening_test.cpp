// The tools are built hardened as Debian builds its packages: read from
// their programs with binutils, as a packager's check would read them.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

struct BuiltTool {
    const char *name;
    const char *path;
};
const BuiltTool built_tools[] = {
    {"vespin", VESPIN_PATH}, {"plovan", PLOVAN_PATH}, {"vespin-source", VESPIN_SOURCE_PATH}};

// What `program` prints for the tool's file; fails the test when it fails.
std::string read_off(const std::string &program, std::vector<std::string> args, const char *tool_path) {
    args.push_back(tool_path);
    const ToolRun run = run_tool(program, args);
    EXPECT_EQ(run.exit_status, 0) << program << ": " << run.stderr_bytes;
    return run.stdout_bytes;
}

bool has_line_matching(const std::string &text, const std::regex &pattern) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, pattern)) return true;
    return false;
}

// The stack protector, fortified calls and relocations resolved at start
// and then read-only, in every tool.
TEST(Hardening, StackProtectorFortifyRelroAndBindNow) {
    REQUIRE_TOOL(readelf, "readelf", "binutils");
    REQUIRE_TOOL(nm, "nm", "binutils");
    for (const BuiltTool &tool : built_tools) {
        SCOPED_TRACE(tool.name);
        const std::string imports = read_off(nm, {"-D", "--undefined-only"}, tool.path);
        EXPECT_TRUE(has_line_matching(imports, std::regex(" __stack_chk_fail\\b"))) << "no stack protector";
        // The optimiser alone knows the sizes that fortified calls check.
        if (std::string(BUILD_TYPE) == "Release") {
            EXPECT_TRUE(has_line_matching(imports, std::regex(" __(?!stack_)[a-z_]+_chk\\b")))
                << "no fortified call:\n" << imports;
        }
        EXPECT_TRUE(has_line_matching(read_off(readelf, {"-lW"}, tool.path), std::regex("^ *GNU_RELRO ")))
            << "no RELRO segment";
        EXPECT_TRUE(has_line_matching(read_off(readelf, {"-dW"}, tool.path),
                                      std::regex("\\(FLAGS\\) +BIND_NOW|\\(FLAGS_1\\) +Flags:.* NOW")))
            << "relocations are resolved lazily";
    }
}

// On x86-64: main, which the C library calls through a pointer, starts with
// ENDBR64, as every function that may be called indirectly does (Debian
// 12's start files carry no IBT note to read instead); and no function
// moves the stack pointer by more than a page without probing that page,
// which a stack frame larger than a page (vespin-source's file reader)
// shows.
TEST(Hardening, ControlFlowAndStackClashProtectionOnX86_64) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "these protections are read off x86-64 code";
#else
    REQUIRE_TOOL(objdump, "objdump", "binutils");
    const std::regex function_start("^[0-9a-f]+ <([^>]+)>:$");
    const std::regex large_step("\\tsub +\\$0x([0-9a-f]+),%rsp$");
    const std::regex page_probe("\\tor[q]? +\\$0x0,\\(%rsp\\)$");
    int probes = 0;
    for (const BuiltTool &tool : built_tools) {
        SCOPED_TRACE(tool.name);
        std::istringstream code(read_off(objdump, {"-d", "--no-show-raw-insn", "-j", ".text"}, tool.path));
        std::string function;
        std::string main_starts_with;
        bool first_instruction = false;
        for (std::string line; std::getline(code, line);) {
            std::smatch match;
            if (std::regex_match(line, match, function_start)) {
                function = match[1];
                first_instruction = true;
                continue;
            }
            if (line.find(":\t") == std::string::npos) continue;
            if (first_instruction && function == "main") main_starts_with = line;
            first_instruction = false;
            // A negative step (0xffff...) gives stack back.
            if (std::regex_search(line, match, large_step)) {
                const long long step = static_cast<long long>(std::stoull(match[1], nullptr, 16));
                EXPECT_LE(step, 0x1000) << function << " steps past a page: " << line;
            }
            if (std::regex_search(line, page_probe)) ++probes;
        }
        EXPECT_NE(main_starts_with.find("endbr64"), std::string::npos) << "main starts with: " << main_starts_with;
    }
    EXPECT_GT(probes, 0) << "no stack frame is probed page by page";
#endif
}

}  // namespace
