// The ZIP package of a Windows build (TOOL_PACKAGE_ZIP names it): unpacked,
// it holds one folder with both programs, the license, the Windows README
// with the samples of its examples, and both manual pages as HTML, written
// for the Windows programs; the programs run from there and carry version
// resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exe_fixture.h"
#include "run_tool.h"
#include "vespin_banner.h"

namespace {

// The LFs of `text` that no CR comes before.
std::size_t bare_line_ends(const std::string &text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++count;
    return count;
}

// `text` with each run of white space as one space.
std::string one_line(const std::string &text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!space || (!out.empty() && out.back() != ' ')) out += space ? ' ' : c;
    }
    return out;
}

std::vector<std::string> crlf_lines(const std::string &text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The batch files of the README's examples, in the order it gives them:
// each indented line whose first word is a command (a program or "set"),
// and each indented block that begins with "@echo off", which is a batch
// file of its own.
std::vector<std::string> readme_examples(const std::string &readme) {
    const std::vector<std::string> lines = crlf_lines(readme);
    std::vector<std::string> examples;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("    ", 0) != 0) continue;
        const std::string line = lines[i].substr(4);
        if (line == "@echo off") {
            std::string batch;
            for (; i < lines.size() && lines[i].rfind("    ", 0) == 0; ++i) batch += lines[i].substr(4) + "\r\n";
            examples.push_back(batch);
            continue;
        }
        for (const char *command : {"vespin ", "vespin-source ", "plovan ", "set ", "cmd "})
            if (line.rfind(command, 0) == 0) examples.push_back("@echo off\r\n" + line + "\r\n");
    }
    return examples;
}

// HTML text as it reads: no tags, entities replaced, and white space kept.
std::string html_text(const std::string &html) {
    std::string text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            i = html.find('>', i);
            continue;
        }
        if (html[i] != '&') {
            text += html[i];
            continue;
        }
        const std::size_t end = html.find(';', i);
        const std::string entity = html.substr(i + 1, end - i - 1);
        text += entity == "gt" ? ">" : entity == "lt" ? "<" : entity == "amp" ? "&" : entity == "quot" ? "\"" : "?";
        i = end;
    }
    return text;
}

// The batch files of a manual page's examples, in its order: each command
// after the prompt "> ", in a display of one line or a block of several,
// and each display line that uses a batch file's "%%".
std::vector<std::string> page_examples(const std::string &page) {
    const std::size_t start = page.find("id=\"EXAMPLES\"");
    const std::string section = page.substr(start, page.find("<h1", start + 1) - start);
    std::vector<std::string> examples;
    const std::string one_line_display = "<div class=\"Bd Bd-indent\"><code class=\"Li\">";
    for (std::size_t at = 0; at < section.size();) {
        const std::size_t display = section.find(one_line_display, at);
        const std::size_t block = section.find("<pre>", at);
        if (display == std::string::npos && block == std::string::npos) break;
        std::vector<std::string> lines;
        if (display < block) {
            at = section.find("</code>", display);
            lines.push_back(one_line(html_text(section.substr(display, at - display))));
        } else {
            at = section.find("</pre>", block);
            std::istringstream text(html_text(section.substr(block, at - block)));
            for (std::string line; std::getline(text, line);) lines.push_back(line);
        }
        for (const std::string &line : lines) {
            if (line.rfind("> ", 0) == 0) examples.push_back("@echo off\r\n" + line.substr(2) + "\r\n");
            else if (line.find("%%") != std::string::npos) examples.push_back("@echo off\r\n" + line + "\r\n");
        }
    }
    return examples;
}

// Runs each batch file of `examples` in order, at the host's command prompt,
// in a copy of the unpacked package's folder `folder` of its own: each must
// end with status 0 and without a word from the prompt that it failed.
void expect_examples_run(const std::string &document, const std::vector<std::string> &examples,
                         const std::string &zip, const std::string &folder_name, const std::string &unzip) {
    SCOPED_TRACE(document);
    EXPECT_FALSE(examples.empty());
    TempDir copy;
    ASSERT_EQ(run_tool(unzip, {"-q", zip, "-d", copy.path()}).exit_status, 0);
    const std::string folder = copy.file(folder_name);
    for (const std::string &example : examples) {
        SCOPED_TRACE(example);
        ASSERT_TRUE(write_file(folder + "/example.bat", example));
        // Wine's cmd now and then fails to start a program that it found
        // ("ShellExecuteEx", in the prompt's language), when many programs
        // start at once: a fault of the launcher, whose run is tried again.
        ToolRun run = run_launched("cmd", {"/c", "example.bat"}, folder, prompt_environment());
        for (int retry = 0; retry < 2 && (run.stdout_bytes + run.stderr_bytes).find("ShellExecuteEx") != std::string::npos;
             ++retry)
            run = run_launched("cmd", {"/c", "example.bat"}, folder, prompt_environment());
        EXPECT_EQ(run.exit_status, 0) << run.stdout_bytes << run.stderr_bytes;
        for (const char *failed : {"not recognized", "cannot find", "not listed", "refused", "not be completed"})
            EXPECT_EQ((run.stdout_bytes + run.stderr_bytes).find(failed), std::string::npos) << failed;
    }
}

// `text` as the UTF-16 strings of a Windows resource store it.
std::string utf16(const std::string &text) {
    std::string out;
    for (char c : text) out += std::string(1, c) + '\0';
    return out;
}

TEST(ZipPackage, UnpacksIntoAFolderWhoseProgramsRun) {
    const char *zip_setting = std::getenv("TOOL_PACKAGE_ZIP");
    if (zip_setting == nullptr || *zip_setting == '\0') GTEST_SKIP() << "no package given (TOOL_PACKAGE_ZIP)";
    REQUIRE_TOOL(unzip, "unzip", "unzip");
    const std::string zip = zip_setting;
    const std::size_t base = zip.rfind('/') + 1;
    const std::string folder_name = zip.substr(base, zip.rfind(".zip") - base);
    EXPECT_EQ(folder_name.rfind("vespin-plovan-" VESPIN_VERSION "-win64", 0), 0u) << folder_name;

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(run_tool(unzip, {"-q", zip, "-d", dir.path()}).exit_status, 0);
    ASSERT_EQ(list_dir(dir.path()), std::vector<std::string>{folder_name});
    const std::string folder = dir.file(folder_name);
    EXPECT_EQ(list_tree(folder),
              (std::vector<std::string>{"LICENSE.txt", "OPTROM.EXE", "README.txt", "blink.bin", "plovan.exe",
                                        "plovan.html", "vespin-source.exe", "vespin-source.html", "vespin.exe",
                                        "vespin.html"}));
    for (const char *page : {"vespin", "plovan", "vespin-source"}) {
        std::string html;
        ASSERT_TRUE(read_file(folder + "/" + page + ".html", html)) << page;
        EXPECT_NE(html.find("<html"), std::string::npos) << page;
        EXPECT_NE(html.find("SYNOPSIS"), std::string::npos) << page;
        // A style sheet of its own: headings and terms read as text, not as links.
        EXPECT_NE(html.find("a.permalink { color: inherit; text-decoration: none; }"), std::string::npos) << page;
        for (const char *linux_only :
             {"SIGPIPE", "141", "/dev/stdin", "tr -d", "od -An", "umask", "root may write",
              "tells upper from lower case", "by the shell", "$ ", "through a pipe in parts", "Bad file descriptor",
              "build/optrom", "MONITOR", "BOOT", "/dev/null", "flock", "writer closes early", "roff"})
            EXPECT_EQ(html.find(linux_only), std::string::npos) << page << ": " << linux_only;
    }
    std::string vespin_page, plovan_page;
    ASSERT_TRUE(read_file(folder + "/vespin.html", vespin_page));
    ASSERT_TRUE(read_file(folder + "/plovan.html", plovan_page));
    vespin_page = one_line(vespin_page);
    plovan_page = one_line(plovan_page);
    for (const char *windows_text : {"end in CR CR LF; every other line ends in CR LF", "the status is 1",
                                     "ascending order of the bytes", "Names match in any case"})
        EXPECT_NE(vespin_page.find(windows_text), std::string::npos) << windows_text;
    for (const char *windows_text : {"Names are found in any case", "not read-only", "are not expanded",
                                     "build\\optrom", "open without sharing"})
        EXPECT_NE(plovan_page.find(windows_text), std::string::npos) << windows_text;

    std::string license;
    ASSERT_TRUE(read_file(folder + "/LICENSE.txt", license));
    EXPECT_EQ(bare_line_ends(license), 0u);

    ASSERT_TRUE(write_file(dir.file("fw.bin"), "\x74\x41"));
    ToolRun listing = run_launched(folder + "/vespin.exe", {"fw.bin"}, dir.path());
    EXPECT_EQ(listing.stdout_bytes, console_text(announce("fw.bin") + "0000  7441   tA        MOV A,#41\n"));
    EXPECT_EQ(listing.exit_status, 0);
    EXPECT_EQ(listing.stderr_bytes, "");

    // The README's examples, run from the folder, give what it shows.
    std::string readme;
    ASSERT_TRUE(read_file(folder + "/README.txt", readme));
    EXPECT_EQ(bare_line_ends(readme), 0u);
    for (const char *linux_only : {"sudo", "cmake", "install_deps", "/dev/"})
        EXPECT_EQ(readme.find(linux_only), std::string::npos) << linux_only;
    for (const char *text : {"if errorlevel 255", "vespin blink.bin\r\n", "plovan optrom 8 /t /s /c /h\r\n",
                             "vespin expands * and ? itself", "\\, / and : end the folder part", "CR CR LF", "UTF-8"})
        EXPECT_NE(readme.find(text), std::string::npos) << text;
    ToolRun sample = run_launched(folder + "/vespin.exe", {"blink.bin"}, folder);
    EXPECT_EQ(sample.exit_status, 0);
    EXPECT_EQ(sample.stdout_bytes.rfind(console_text(announce("blink.bin") + "0000  020030   0       LJMP 0030\n"
                                                                           "0003  00               NOP\n"),
                                        0),
              0u);
    EXPECT_NE(readme.find("    0000  020030   0       LJMP 0030\r\n    0003  00               NOP\r\n"),
              std::string::npos);
    // The banner as the README shows it: a tab reaches the next column of
    // eight on the screen.
    std::string shown_banner;
    for (const std::string &line : crlf_lines(sample.stdout_bytes.substr(0, sample.stdout_bytes.find("Input file:")))) {
        // The banner's own "\r\n" reaches a file as CR CR LF.
        std::string shown;
        for (char c : line) {
            if (c != '\r') shown += c == '\t' ? std::string(8 - shown.size() % 8, ' ') : std::string(1, c);
        }
        shown_banner += "    " + shown + "\r\n";
    }
    EXPECT_NE(readme.find(shown_banner), std::string::npos) << shown_banner;
    ToolRun option_rom = run_launched(folder + "/plovan.exe", {"optrom", "8", "/t", "/s", "/c", "/h"}, folder);
    EXPECT_EQ(option_rom.exit_status, 0);
    std::string hex;
    ASSERT_TRUE(read_file(folder + "/OPTROM.HEX", hex));
    const std::string first_record = hex.substr(0, hex.find("\r\n"));
    EXPECT_NE(readme.find("    " + first_record + "\r\n"), std::string::npos) << first_record;

    // Every example of the README and of the pages runs as written.
    expect_examples_run("README.txt", readme_examples(readme), zip, folder_name, unzip);
    for (const char *page : {"vespin.html", "plovan.html", "vespin-source.html"}) {
        std::string html;
        ASSERT_TRUE(read_file(folder + "/" + page, html));
        expect_examples_run(page, page_examples(html), zip, folder_name, unzip);
    }

    // The version resource that Explorer shows: each value follows its key,
    // both zero-terminated and aligned to 32 bits.
    REQUIRE_TOOL(wrestool, "wrestool", "icoutils");
    // The banner's copyright line, the second.
    const std::string banner = announce("");
    const std::size_t second_line = banner.find("\r\n\t") + 3;
    const std::string copyright = banner.substr(second_line, banner.find("\r\n", second_line) - second_line);
    const std::pair<const char *, const char *> programs[] = {
        {"vespin.exe", "vespin, 8051 (MCS-51) disassembler"},
        {"plovan.exe", "plovan, DOS executable to ROM image converter"},
        {"vespin-source.exe", "vespin-source, 8051 source writer for as31"}};
    for (const auto &program : programs) {
        SCOPED_TRACE(program.first);
        ToolRun version = run_tool(wrestool, {"-x", "--raw", "--type=16", folder + "/" + program.first});
        ASSERT_EQ(version.exit_status, 0);
        const std::string &block = version.stdout_bytes;
        EXPECT_NE(block.find(utf16("VS_VERSION_INFO")), std::string::npos);
        EXPECT_NE(block.find("\xbd\x04\xef\xfe"), std::string::npos) << "VS_FIXEDFILEINFO";
        const std::pair<std::string, std::string> values[] = {{"ProductName", "vespin-plovan"},
                                                              {"ProductVersion", VESPIN_VERSION},
                                                              {"FileVersion", VESPIN_VERSION},
                                                              {"FileDescription", program.second},
                                                              {"LegalCopyright", copyright},
                                                              {"OriginalFilename", program.first}};
        for (const auto &value : values) {
            const std::size_t key = block.find(utf16(value.first) + std::string(2, '\0'));
            ASSERT_NE(key, std::string::npos) << value.first;
            std::size_t at = key + 2 * value.first.size() + 2;
            while (block[at] == '\0') ++at;
            EXPECT_EQ(block.compare(at, 2 * value.second.size() + 2, utf16(value.second) + std::string(2, '\0')), 0)
                << value.first;
        }
        // The headers name Vista (6.0), the oldest Windows that has every
        // function that the programs import.
        REQUIRE_TOOL(objdump, "x86_64-w64-mingw32-objdump", "binutils-mingw-w64-x86-64");
        const std::string headers = run_tool(objdump, {"-p", folder + "/" + program.first}).stdout_bytes;
        for (const char *field : {"MajorOSystemVersion\t6\n", "MinorOSystemVersion\t0\n",
                                  "MajorSubsystemVersion\t6\n", "MinorSubsystemVersion\t0\n"})
            EXPECT_NE(headers.find(field), std::string::npos) << field;
        // The manifest's identity carries the same version, in four parts.
        ToolRun manifest = run_tool(wrestool, {"-x", "--raw", "--type=24", folder + "/" + program.first});
        ASSERT_EQ(manifest.exit_status, 0);
        const std::string name = std::string(program.first).substr(0, std::string(program.first).size() - 4);
        EXPECT_NE(manifest.stdout_bytes.find("name=\"" + name + "\" version=\"" VESPIN_VERSION ".0\""),
                  std::string::npos)
            << manifest.stdout_bytes;
    }

    ASSERT_TRUE(write_file(dir.file("ROM1.EXE"), dos_executable("\x55\xaa")));
    ToolRun conversion = run_launched(folder + "/plovan.exe", {"rom1", "0.5", "/c"}, dir.path());
    EXPECT_EQ(conversion.stdout_bytes, "");
    EXPECT_EQ(conversion.exit_status, 0);
    std::string rom;
    ASSERT_TRUE(read_file(dir.file("ROM1.ROM"), rom));
    EXPECT_EQ(rom.size(), 512u);
    EXPECT_EQ(byte_sum(rom), 0u);
}

}  // namespace
