// End-to-end tests of the ROM image converter: the built plovan run in a
// fresh folder, its stdout bytes, exit status and every file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rom_converter.h"
#include "exe_fixture.h"
#include "plovan_messages.h"
#include "run_tool.h"
#include "same_bytes.h"

namespace {

// Runs the built converter in a new temporary folder for each case and checks what it prints and
// leaves behind. A Folder maps names to contents: populate() creates it on disk, snapshot() reads
// the result back into the same form and expect_folder() compares it with the expected one.
// check_run() joins these steps around the run, and the size and shape tables are turned into
// RunCase objects that go through it too. Expected images are computed here, size byte before
// checksum, since the checksum counts that byte. Tests with needs of their own, such as nested
// folders, call run_tool() directly.
const std::string old_rom = "an older ROM file, left from before";
const std::string old_hex = "an older HEX file, left from before";

// Folder contents by name. A directory, a symbolic link and a file that its
// owner may not read are entered as these markers instead of bytes, and a
// file that its owner may not write as its bytes after a marker. Files are
// made with modes of their own, whatever the umask, so that a run as
// another user reads them as it would read a user's files.
using Folder = std::map<std::string, std::string>;
const std::string directory_entry = "<directory>";
const std::string unreadable_entry = "<unreadable>";
const std::string read_only_marker = "<read-only>";
std::string link_to(const std::string &target) { return "<link to " + target + ">"; }
// Made by populate() only: a snapshot sees a hard link as the bytes it holds.
std::string hard_link_to(const std::string &target) { return "<hard link to " + target + ">"; }
std::string read_only(const std::string &bytes) { return read_only_marker + bytes; }

// Uses lstat() rather than stat(), so a link is recorded by its target and not followed: a
// ROM1.ROM that points to /dev/full must come back as that link. Links and directories have to be
// sorted out before read_file() is tried on the rest.
Folder snapshot(const std::string &dir) {
    Folder folder;
    for (const std::string &name : list_dir(dir)) {
        std::string path = dir + "/" + name;
        struct stat info;
        // The entry is made before anything is checked, so a name that vanishes meanwhile still
        // shows up, with a text that no case expects. The reference stays valid because a std::map
        // does not move its elements.
        std::string &entry = folder[name];
        if (lstat(path.c_str(), &info) != 0) {
            entry = "<gone>";
        } else if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // readlink() writes no terminating zero, so the returned length sets the end of the
            // target. On failure it returns -1, which becomes an empty target and differs from the
            // expected one.
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            entry = link_to(std::string(target, n > 0 ? std::size_t(n) : 0));
        } else if (S_ISDIR(info.st_mode)) {
            entry = directory_entry;
        } else if (!(info.st_mode & S_IRUSR) || !read_file(path, entry)) {
            // The owner's read bit is tested first, because root could read the file in spite of
            // its mode and the entry would then hold its bytes. A file that has the bit but fails
            // to read ends here as well.
            entry = unreadable_entry;
        } else if (!(info.st_mode & S_IWUSR)) {
            // read_file() has already put the bytes in the entry, so the marker goes in front of
            // them and the content is still compared.
            entry = read_only_marker + entry;
        }
    }
    return folder;
}

// A hard link's target must come before it in the folder's name order.
void populate(const TempDir &dir, const Folder &folder) {
    ASSERT_FALSE(dir.path().empty());
    for (const auto &[name, content] : folder) {
        std::string path = dir.file(name);
        if (content == directory_entry) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << name;
            ASSERT_EQ(chmod(path.c_str(), 0755), 0) << name;
        } else if (content.rfind("<link to ", 0) == 0) {
            std::string target = content.substr(9, content.size() - 10);
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << name;
        } else if (content.rfind("<hard link to ", 0) == 0) {
            std::string target = dir.file(content.substr(14, content.size() - 15));
            ASSERT_EQ(link(target.c_str(), path.c_str()), 0) << name;
        } else if (content == unreadable_entry) {
            ASSERT_TRUE(write_file(path, "MZ")) << name;
            ASSERT_EQ(chmod(path.c_str(), 0200), 0) << name;
        } else if (content.rfind(read_only_marker, 0) == 0) {
            ASSERT_TRUE(write_file(path, content.substr(read_only_marker.size()))) << name;
            ASSERT_EQ(chmod(path.c_str(), 0444), 0) << name;
        } else {
            ASSERT_TRUE(write_file(path, content)) << name;
            ASSERT_EQ(chmod(path.c_str(), 0644), 0) << name;
        }
    }
}

// Compares file by file, naming the first differing byte rather than
// printing images of many kilobytes.
void expect_folder(const Folder &actual, const Folder &expected) {
    for (const auto &[name, content] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_TRUE(same_bytes(found->second, content)) << name;
    }
    for (const auto &entry : actual)
        if (expected.count(entry.first) == 0) ADD_FAILURE() << entry.first << " should not exist";
}

// `bytes` cut or filled out with FFh to `length`.
std::string image_of(const std::string &bytes, std::size_t length) {
    // Cutting and filling exclude each other: 1,000 bytes brought to 8,192 gain 7,192 bytes of
    // FFh, while 10,000 bytes lose their end. A length of 0 gives an empty string.
    std::string image = bytes.substr(0, length);
    image.resize(length, '\xff');
    return image;
}

// Works on its own copy, so calls can be nested and shared inputs stay as they are. The offset
// must lie inside the string, which operator[] does not check. In a DOS executable header, offsets
// 6 and 7 are the low and high byte of the relocation count.
std::string with_byte(std::string image, std::size_t offset, int value) {
    image[offset] = char(value);
    return image;
}

// The last byte replaced so that all bytes add up to 0 modulo 256.
std::string checksummed(std::string image) {
    unsigned sum = 0;
    // The last byte is left out, as it is about to be replaced. The cast keeps bytes from 80h up
    // positive where char is signed.
    for (std::size_t i = 0; i + 1 < image.size(); ++i) sum += std::uint8_t(image[i]);
    // A sum of 12Ch leaves 2Ch and gives D4h. The outer modulo is for a remainder of 0, where 100h
    // does not fit in a byte and must become 00h. The image must not be empty.
    image.back() = char((0x100 - sum % 0x100) % 0x100);
    return image;
}


// The Intel HEX text of an image, formatted by printf.
std::string intel_hex(const std::string &image) {
    std::string text;
    char field[16];
    // Each record reads 16 bytes without a length test, so the image size must be a multiple of
    // 16; the images used here come in blocks of 512. Four address digits are enough, as 32 KB
    // ends at 7FFFh.
    for (std::size_t offset = 0; offset < image.size(); offset += 16) {
        std::snprintf(field, sizeof field, ":10%04X00", unsigned(offset));
        text += field;
        // The record checksum covers the length byte, both address bytes and the data; record type
        // 00 adds nothing. At address 0010h with sixteen FFh bytes the sum is 10h + 00h + 10h +
        // FF0h = 1010h, so the field is 100h - 10h = F0h.
        unsigned sum = 0x10 + (offset >> 8) + (offset & 0xff);
        for (std::size_t i = offset; i < offset + 16; ++i) {
            std::snprintf(field, sizeof field, "%02X", unsigned(std::uint8_t(image[i])));
            text += field;
            sum += std::uint8_t(image[i]);
        }
        // A sum that ends in 00h must print 00 and not 100, which the outer modulo sees to. FFh
        // filling at address 0 is such a case: 10h + FF0h = 1000h.
        std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - sum % 0x100) % 0x100);
        text += field;
    }
    return text + ":00000001FF\r\n";
}

// Replaces the entry if the name is already there, unlike merged(), which keeps it. The folder
// passed in is copied, so a table can derive many variants from one constant.
Folder with(Folder folder, const std::string &name, const std::string &content) {
    folder[name] = content;
    return folder;
}

// One run: the folder before, the arguments, and all that must follow.
struct RunCase {
    RunCase(std::string name_, Folder before_, std::vector<std::string> args_, std::string expected_stdout_,
            int expected_status_, Folder after_, std::vector<std::string> environment_ = {})
        : name(std::move(name_)), before(std::move(before_)), args(std::move(args_)),
          expected_stdout(std::move(expected_stdout_)), expected_status(expected_status_),
          after(std::move(after_)), environment(std::move(environment_)) {}
    // Becomes the googletest name of a row in the tables, so there it must be unique and made of
    // letters, digits and underscores. Runs put together inside a test leave it empty.
    std::string name;
    Folder before;
    std::vector<std::string> args;
    // Stands for the whole output, so an empty text means that the run must be silent.
    std::string expected_stdout;
    int expected_status;
    // The complete folder after the run, input included; a file not named here is reported as
    // surplus.
    Folder after;
    std::vector<std::string> environment;  // added to plovan's environment
};

// googletest finds this overload by the argument type and then reports a failing case by its name
// instead of dumping the object.
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

// Root may read and write any file, so a folder with a file that its owner
// may not read or write cannot make a run fail as root.
bool needs_non_root(const Folder &folder) {
    // The read-only marker is matched as a prefix because the file's bytes follow it, while the
    // unreadable marker is the whole entry.
    for (const auto &entry : folder)
        if (entry.second == unreadable_entry || entry.second.rfind(read_only_marker, 0) == 0) return true;
    return false;
}

// The checks after the run are non-fatal, so a wrong exit status does not hide what happened on
// disk. A folder that could not be set up does end the case, as the run would prove nothing.
void check_run(const RunCase &c) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(populate(dir, c.before));
    ToolRun run;
    if (needs_non_root(c.before) && geteuid() == 0) {
        // Root passes every permission check, so such a run drops to the
        // unprivileged user "nobody", in a folder that user may write.
        REQUIRE_TOOL(setpriv, "setpriv", "util-linux");
        // The folder belongs to root, so without this the tool could be refused for the folder's
        // mode and not for that of the file under test. The files keep their modes: "nobody" does
        // not own them, and for others 0200 grants no reading and 0444 no writing.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        run = run_tool_as_nobody(setpriv, Tool::plovan, c.args, dir.path(), c.environment);
    } else {
        run = run_tool(Tool::plovan, c.args, dir.path(), c.environment);
    }
    EXPECT_EQ(run.stdout_bytes, console_text(c.expected_stdout));
    EXPECT_EQ(run.exit_status, c.expected_status);
    EXPECT_EQ(run.stderr_bytes, "") << "every message belongs on standard output";
    expect_folder(snapshot(dir.path()), c.after);
}

std::string case_name(const testing::TestParamInfo<RunCase> &info) { return info.param.name; }

// Command line, file names, input checks and the order of the failures.

const std::string small_load = pattern(100);
// 100 pattern bytes and 924 of FFh, the result of size 1 without switches. It must stay below
// small_load, from which it is built, because objects in one source file are initialised in order.
const std::string small_rom = image_of(small_load, 1024);

// Rows that combine two faults fix which one is reported: a missing input before a bad size, a bad
// size before a short header, that before relocations, and those before a missing load image. A
// row that expects a failure gives the same folder before and after, so older outputs in it must
// survive.
std::vector<RunCase> command_line_cases() {
    const Folder existing = {{"ROM1.EXE", dos_executable(small_load)}, {"ROM1.ROM", old_rom}, {"ROM1.HEX", old_hex}};
    const Folder input_only = {{"ROM1.EXE", dos_executable(small_load)}};
    const Folder outputs_only = {{"ROM1.ROM", old_rom}, {"ROM1.HEX", old_hex}};
    // One byte over the limit must be refused for its length. A name at the limit gets as far as
    // opening its input, and no_input shows that it did.
    const std::string long_base(max_base_name_length + 1, 'A');
    const std::string longest_base(max_base_name_length, 'A');
    const auto u_umlauts = [](int count) {
        std::string name;
        // Each letter is the two bytes C3h BCh, so 2,046 of them make 4,092 bytes, and 2,045 with
        // an added "a" make 4,091, the longest name still tried.
        for (int i = 0; i < count; ++i) name += "\xc3\xbc";
        return name;
    };
    // The row of unknown arguments passes near misses such as "/C/H", "-h" and "/h " with a blank,
    // and expects a .ROM without a checksum, so none of them may act as a switch. The row without
    // the MZ signature also changes byte 8, part of the header size field, and still expects the
    // load image to be taken from the same place.
    return {
        {"usage_without_arguments", existing, {}, usage_text, 1, existing},
        {"usage_with_only_a_base_name", existing, {"rom1"}, usage_text, 1, existing},
        {"lower_case_base_name_and_switch", input_only, {"rom1", "1", "/h"}, "", 0,
         with(input_only, "ROM1.HEX", intel_hex(small_rom))},
        {"mixed_case_base_name", input_only, {"Rom1", "1"}, "", 0,
         with(input_only, "ROM1.ROM", small_rom)},
        // Names are case-sensitive on a POSIX host and not on Windows.
        windows_host()
            ? RunCase{"lower_case_input_file", {{"rom1.exe", dos_executable(small_load)}}, {"rom1", "1"}, "", 0,
                      {{"rom1.exe", dos_executable(small_load)}, {"ROM1.ROM", small_rom}}}
            : RunCase{"lower_case_input_file", {{"rom1.exe", dos_executable(small_load)}}, {"rom1", "1"},
                      no_input, 1, {{"rom1.exe", dos_executable(small_load)}}},
        {"lower_case_checksum_switch", input_only, {"rom1", "1", "/c"}, "", 0,
         with(input_only, "ROM1.ROM", checksummed(small_rom))},
        {"switches_in_any_order_and_repeated", input_only, {"rom1", "1", "/c", "/s", "/S", "/c"}, "", 0,
         with(input_only, "ROM1.ROM", checksummed(with_byte(small_rom, 2, 2)))},
        {"unknown_arguments_are_skipped", input_only,
         {"rom1", "1", "/K", "-C", "/CC", "C", "/", "/C/H", "-h", "/h ", "/X"}, "", 0,
         with(input_only, "ROM1.ROM", small_rom)},
        {"extension_on_base_name_gets_another", {{"FOO.EXE", dos_executable(small_load)}}, {"foo.exe", "1"},
         no_input, 1, {{"FOO.EXE", dos_executable(small_load)}}},
        {"double_extension_is_opened", {{"FOO.EXE.EXE", dos_executable(small_load)}}, {"foo.exe", "1"}, "", 0,
         {{"FOO.EXE.EXE", dos_executable(small_load)}, {"FOO.EXE.ROM", small_rom}}},
        {"missing_input_comes_before_a_bad_size", outputs_only, {"rom1", "0"}, no_input, 1, outputs_only},
        {"switch_as_size", existing, {"rom1", "/h"}, bad_size, 1, existing},
        {"switch_as_size_without_input", outputs_only, {"rom1", "/h"}, no_input, 1, outputs_only},
        {"bad_size_with_auto_size", existing, {"rom1", "0", "/a"}, bad_size, 1, existing},
        {"bad_size_comes_before_a_short_header", with(outputs_only, "ROM1.EXE", "MZ"), {"rom1", "33"},
         bad_size, 1, with(outputs_only, "ROM1.EXE", "MZ")},
        {"short_header_comes_before_relocations",
         with(outputs_only, "ROM1.EXE", with_byte(dos_executable(""), 6, 1).substr(0, 300)), {"rom1", "8"},
         no_header, 1, with(outputs_only, "ROM1.EXE", with_byte(dos_executable(""), 6, 1).substr(0, 300))},
        {"relocations_come_before_a_missing_load_image",
         with(outputs_only, "ROM1.EXE", with_byte(dos_executable(""), 7, 1)), {"rom1", "8"}, relocatable, 1,
         with(outputs_only, "ROM1.EXE", with_byte(dos_executable(""), 7, 1))},
        {"no_mz_signature_and_other_header_size",
         {{"ROM1.EXE", with_byte(with_byte(with_byte(dos_executable(small_load), 0, 0), 1, 0), 8, 2)}}, {"rom1", "1"},
         "", 0,
         {{"ROM1.EXE", with_byte(with_byte(with_byte(dos_executable(small_load), 0, 0), 1, 0), 8, 2)},
          {"ROM1.ROM", small_rom}}},
        {"rom_run_leaves_the_hex_file", with(input_only, "ROM1.HEX", old_hex), {"rom1", "1"}, "", 0,
         with(with(input_only, "ROM1.HEX", old_hex), "ROM1.ROM", small_rom)},
        {"hex_run_leaves_the_rom_file", with(input_only, "ROM1.ROM", old_rom), {"rom1", "1", "/h"}, "", 0,
         with(with(input_only, "ROM1.ROM", old_rom), "ROM1.HEX", intel_hex(small_rom))},
        {"longer_rom_file_is_replaced", with(input_only, "ROM1.ROM", std::string(5000, 'x')),
         {"rom1", "0.5"}, "", 0, with(input_only, "ROM1.ROM", image_of(small_load, 512))},
        {"longer_hex_file_is_replaced", with(input_only, "ROM1.HEX", std::string(5000, 'x')),
         {"rom1", "0.5", "/h"}, "", 0, with(input_only, "ROM1.HEX", intel_hex(image_of(small_load, 512)))},
        {"base_name_too_long", existing, {long_base, "8"}, name_too_long, 1, existing},
        {"longest_base_name_is_tried", existing, {longest_base, "8"}, no_input, 1, existing},
        // The limit counts the bytes of UTF-8: 2,046 letters of two bytes
        // are one byte too many, and 2,045 of them are tried.
        {"base_name_too_long_in_bytes", existing, {u_umlauts(2046), "8"}, name_too_long, 1, existing},
        {"longest_base_name_in_bytes_is_tried", existing, {u_umlauts(2045) + "a", "8"}, no_input, 1, existing},
        {"base_name_beyond_forty_bytes", {{std::string(100, 'B') + ".EXE", dos_executable(small_load)}},
         {std::string(100, 'b'), "1"}, "", 0,
         {{std::string(100, 'B') + ".EXE", dos_executable(small_load)}, {std::string(100, 'B') + ".ROM", small_rom}}},
    };
}

class PlovanCommandLine : public testing::TestWithParam<RunCase> {};
TEST_P(PlovanCommandLine, Run) { check_run(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, PlovanCommandLine, testing::ValuesIn(command_line_cases()), case_name);

// Size texts: the bytes of ROM that each one asks for, or its refusal.

struct SizeCase {
    const char *text;
    // The text counts units of 1,024 bytes, so 12.5 gives 12,800. Refused are 0 and 33, which lie
    // outside the range, the empty text, and a digit after a line feed, although a blank and a tab
    // in front are passed over.
    int rom_size;  // 0: refused
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class PlovanSizeText : public testing::TestWithParam<SizeCase> {};

TEST_P(PlovanSizeText, GivesTheRomSize) {
    const SizeCase &c = GetParam();
    // One byte of load image leaves the rest to FFh filling, so the length of the file shows what
    // size the text was taken for.
    const Folder before = {{"ROM1.EXE", dos_executable("\x01")}};
    // For a refused text image_of() yields an empty string here, which the branch below discards
    // along with the expected success.
    RunCase run{"", before, {"rom1", c.text}, "", 0, with(before, "ROM1.ROM", image_of("\x01", c.rom_size))};
    if (c.rom_size == 0) {
        run.expected_stdout = bad_size;
        run.expected_status = 1;
        run.after = before;
    }
    check_run(run);
}

// What the size text goes through on its way from the command line: the
// upper-casing ("8k"), blanks and an empty argument, and the range check's
// two ends. The arithmetic of every other text is proved by the unit test
// of parse_rom_size.
INSTANTIATE_TEST_SUITE_P(Texts, PlovanSizeText,
                         testing::Values(SizeCase{"8", 8192}, SizeCase{"12.5", 12800}, SizeCase{"0.5", 512},
                                         SizeCase{"32", 32768}, SizeCase{"8k", 8192}, SizeCase{" \t8", 8192},
                                         SizeCase{"0", 0}, SizeCase{"33", 0}, SizeCase{"", 0},
                                         SizeCase{"\n8", 0}));

// Shaping: size, "/A", "/T", "/S" and "/C" and their combinations. Every
// case runs twice, writing the .ROM and, with "/H", the .HEX file.

struct ShapeCase {
    std::string name;
    std::string load_image;
    // Given even with "/a", which ignores its value for the length; it still has to be within the
    // range, or the run is refused.
    std::string size;
    std::vector<std::string> switches;
    // May hold a warning although the run succeeds: trimming that drops data reports it and still
    // writes the image.
    std::string expected_stdout;
    std::string image;  // the image written; empty when the run fails
};

// A load image of `count` pattern bytes with the marker 99h AAh at `at`.
std::string marked(std::size_t count, std::size_t at) {
    // Both marker bytes must fit, so `at` may be at most count - 2. They replace pattern bytes,
    // and the length stays the same.
    std::string s = pattern(count);
    s[at] = '\x99';
    s[at + 1] = '\xaa';
    return s;
}

std::string zeros_with_marker(std::size_t count, std::size_t at) {
    // Zeros are filler to the trimming, so it can cut back to a marker set here without the
    // warning that pattern bytes behind it would cause.
    std::string s(count, '\0');
    s[at] = '\x99';
    s[at + 1] = '\xaa';
    return s;
}

void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

std::vector<ShapeCase> shape_cases() {
    const std::string load_2000 = marked(2000, 1998);
    // The marker at 100 replaces two pattern bytes and leaves the length at 2,502. Cutting there
    // would give 512 bytes, while the marker at 2,500 gives 2,560.
    const std::string two_markers = marked(2502, 2500).replace(100, 2, "\x99\xaa");
    // Five filler bytes after the marker make 605 in total and cause no warning. They are still in
    // the result, because the block that holds the marker runs on to 1,024.
    const std::string filler_after_marker = marked(600, 598) + bytes({0x00, 0x90, 0xff, 0x00, 0x90});
    // 41h and 42h are not filler, so passing over them warns, once for both. They lie in the
    // marker's own block and are written all the same.
    const std::string data_after_marker = marked(600, 598) + bytes({0x00, 0x41, 0x42, 0x00});
    // Here the start of the backward scan decides. From a size of 1,024 bytes it meets the marker
    // at 200 and gives 512 bytes; from the 4,000 bytes of the load image it meets the one at 3,000
    // and gives 3,072.
    const std::string markers_far_apart = zeros_with_marker(4000, 3000).replace(200, 2, "\x99\xaa");
    std::string all_values;
    // Values such as 0Ah, 0Dh and 1Ah can be altered or end the data when a file is handled as
    // text, so the full set shows that reading and writing are binary.
    for (int v = 0; v < 256; ++v) all_values.push_back(char(v));
    // In the trim rows the length is the offset of the marker's 99h rounded up to a multiple of
    // 512: 1,998 gives 2,048, and both 1,535 and 1,536 give 1,536. At 1,535 the image therefore
    // ends in 99h without its AAh, and at 1,536 it holds no part of the marker. Offsets 2 and 3
    // count as no marker; 4 is the first that does.
    return {
        {"rom_size_cuts_the_load_image", pattern(10000), "8", {}, "", pattern(8192)},
        {"rom_size_fills_with_ff", pattern(1000), "8", {}, "", image_of(pattern(1000), 8192)},
        {"load_image_beyond_32k_is_ignored", pattern(40000), "32", {}, "", pattern(32768)},
        {"auto_size_of_a_40000_byte_load_image", pattern(40000), "1", {"/a"}, "", pattern(32768)},
        {"every_byte_value_passes_unchanged", all_values, "0.5", {}, "", image_of(all_values, 512)},
        {"auto_size_of_1_byte", "\x05", "8", {"/a"}, "", image_of("\x05", 512)},
        {"auto_size_of_512_bytes", pattern(512), "8", {"/a"}, "", pattern(512)},
        {"auto_size_of_513_bytes", pattern(513), "8", {"/a"}, "", image_of(pattern(513), 1024)},
        {"auto_size_of_32768_bytes", pattern(32768), "8", {"/a"}, "", pattern(32768)},
        {"auto_size_ignores_rom_size", pattern(700), "32", {"/a"}, "", image_of(pattern(700), 1024)},
        {"trim_keeps_a_marker_inside_the_block", load_2000, "8", {"/t"}, "", image_of(load_2000, 2048)},
        {"trim_at_a_marker_on_a_boundary", marked(1538, 1536), "8", {"/t"}, "", pattern(1536)},
        {"trim_keeps_a_lone_99h_before_a_boundary", marked(1537, 1535), "8", {"/t"}, "",
         marked(1537, 1535).substr(0, 1536)},
        {"trim_warns_for_data_it_drops", marked(3000, 1536), "8", {"/t"}, trim_warning, pattern(1536)},
        {"trim_uses_the_last_marker", two_markers, "8", {"/t"}, "", image_of(two_markers, 2560)},
        {"trim_without_marker", std::string(600, '\0'), "8", {"/t"}, no_marker, ""},
        {"trim_without_marker_warns_first", pattern(600), "8", {"/t"}, trim_warning + no_marker, ""},
        {"trim_never_looks_at_the_first_three_bytes", pattern(3) + std::string(600, '\0'), "8", {"/t"}, no_marker,
         ""},
        {"trim_marker_at_offset_2", zeros_with_marker(600, 2), "8", {"/t"}, no_marker, ""},
        {"trim_marker_at_offset_3", zeros_with_marker(600, 3), "8", {"/t"}, no_marker, ""},
        {"trim_marker_at_offset_4", zeros_with_marker(600, 4), "8", {"/t"}, "",
         image_of(zeros_with_marker(600, 4), 512)},
        {"trim_drops_filler_silently", filler_after_marker, "8", {"/t"}, "", image_of(filler_after_marker, 1024)},
        {"trim_warns_once_and_brings_the_data_back", data_after_marker, "8", {"/t"}, trim_warning,
         image_of(data_after_marker, 1024)},
        {"trim_scans_from_the_rom_size", markers_far_apart, "1", {"/t"}, "", markers_far_apart.substr(0, 512)},
        {"trim_with_auto_size_scans_from_the_load_image", markers_far_apart, "1", {"/a", "/t"}, "",
         markers_far_apart.substr(0, 3072)},
        {"size_byte_of_32k", pattern(100), "32", {"/s"}, "", with_byte(image_of(pattern(100), 32768), 2, 0x40)},
        {"size_byte_of_512", pattern(100), "0.5", {"/s"}, "", with_byte(image_of(pattern(100), 512), 2, 0x01)},
        {"size_byte_after_auto_size", pattern(1000), "32", {"/a", "/s"}, "",
         with_byte(image_of(pattern(1000), 1024), 2, 0x02)},
        {"size_byte_after_trim", load_2000, "8", {"/s", "/t"}, "", with_byte(image_of(load_2000, 2048), 2, 0x04)},
        {"checksum_over_ff_filling", pattern(100), "2", {"/c"}, "", checksummed(image_of(pattern(100), 2048))},
        {"checksum_replaces_load_image_data", pattern(1024), "1", {"/c"}, "", checksummed(pattern(1024))},
        {"checksum_covers_the_size_byte", pattern(100), "4", {"/c", "/s"}, "",
         checksummed(with_byte(image_of(pattern(100), 4096), 2, 0x08))},
        {"all_switches_together", data_after_marker, "32", {"/C", "/T", "/S", "/A"}, trim_warning,
         checksummed(with_byte(image_of(data_after_marker, 1024), 2, 0x02))},
    };
}

class PlovanShaping : public testing::TestWithParam<ShapeCase> {};

TEST_P(PlovanShaping, WritesTheShapedImage) {
    const ShapeCase &c = GetParam();
    for (bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "with /h" : "without /h");
        // The file of the other kind is there from the start and must keep its bytes, so a run
        // that writes both files, or the wrong one, is noticed.
        const Folder before = {{"ROM1.EXE", dos_executable(c.load_image)}, {hex ? "ROM1.ROM" : "ROM1.HEX", "old"}};
        // An empty image stands for a run that fails with status 1 and leaves the folder as it
        // was.
        RunCase run{"", before, {"rom1", c.size}, c.expected_stdout, c.image.empty() ? 1 : 0, before};
        run.args.insert(run.args.end(), c.switches.begin(), c.switches.end());
        if (hex) run.args.push_back("/h");
        // Both kinds are derived from one image, so the two runs also tie the HEX text to the ROM
        // bytes.
        if (!c.image.empty()) run.after[hex ? "ROM1.HEX" : "ROM1.ROM"] = hex ? intel_hex(c.image) : c.image;
        check_run(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlovanShaping, testing::ValuesIn(shape_cases()),
                         [](const testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });

// The ROM that plovan writes with /c adds up to 0 modulo 256, checked on the
// tool's own file rather than on the expected images built by checksummed().
TEST(PlovanChecksum, EveryChecksummedRomAddsUpToZero) {
    for (const ShapeCase &c : shape_cases()) {
        // Either letter case is looked for, as the table uses both. A row found here has to
        // succeed, since status 0 and a .ROM file are demanded below; adding "/c" to a failing row
        // would break this test.
        const bool checksum = std::any_of(c.switches.begin(), c.switches.end(),
                                          [](const std::string &s) { return s == "/c" || s == "/C"; });
        if (!checksum) continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(write_file(dir.file("ROM1.EXE"), dos_executable(c.load_image)));
        std::vector<std::string> args = {"rom1", c.size};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        const ToolRun run = run_tool(Tool::plovan, args, dir.path());
        EXPECT_EQ(run.exit_status, 0);
        std::string rom;
        ASSERT_TRUE(read_file(dir.file("ROM1.ROM"), rom));
        EXPECT_EQ(rom.size(), c.image.size());
        EXPECT_EQ(byte_sum(rom), 0u);
    }
}

// The Intel HEX file.

// Runs plovan on `load_image` in a fresh folder and gives the .HEX file.
std::string hex_file_of(const std::string &load_image, const std::string &size) {
    TempDir dir;
    // The ASSERT macros need a function that returns void, so the failure is recorded by hand and
    // an empty text given back.
    if (!write_file(dir.file("ROM1.EXE"), dos_executable(load_image))) {
        ADD_FAILURE() << "cannot write ROM1.EXE";
        return "";
    }
    ToolRun run = run_tool(Tool::plovan, {"rom1", size, "/h"}, dir.path());
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.exit_status, 0);
    // The exact list also shows that no .ROM file was written beside the HEX file.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"ROM1.EXE", "ROM1.HEX"}));
    std::string text;
    EXPECT_TRUE(read_file(dir.file("ROM1.HEX"), text));
    return text;
}

std::vector<std::string> crlf_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        // Steps over the two bytes of CR LF. A lone CR or LF is no line end and stays part of the
        // line, where the comparisons with exact texts catch it.
        start = end + 2;
    }
    // After the last pair, `start` equals the size just when nothing follows. An empty text passes
    // and gives no lines.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST(PlovanHex, WorkedRecordsIn32kImage) {
    // These 272 bytes make seventeen records: the first counts up from 00h, the next fifteen stay
    // FFh and the last is zero. FFh filling follows up to 32 KB.
    std::string load(0x110, '\xff');
    for (int i = 0; i < 16; ++i) load[i] = char(i);
    for (int i = 0x100; i < 0x110; ++i) load[i] = '\0';
    std::string text = hex_file_of(load, "32");
    // A data record takes 45 characters with its CR LF and the end record 13, so 2,048 records
    // give 2,048 * 45 + 13 = 92,173.
    EXPECT_EQ(text.size(), 92173u);
    EXPECT_TRUE(same_bytes(text, intel_hex(image_of(load, 32768))));
    std::vector<std::string> lines = crlf_lines(text);
    ASSERT_EQ(lines.size(), 2049u);
    // These lines are literal, so they would catch a mistake that intel_hex() shared with the
    // tool. Here the length 10h and the data sum 78h make 88h, and 100h - 88h = 78h.
    EXPECT_EQ(lines[0], ":10000000000102030405060708090A0B0C0D0E0F78");
    EXPECT_EQ(lines[1], ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0");
    // The length 10h and the high address byte 01h make 11h, which leaves EFh.
    EXPECT_EQ(lines[16], ":1001000000000000000000000000000000000000EF");
    // The last data record starts at 7FF0h: 10h + 7Fh + F0h + FF0h = 116Fh, so the field is 100h -
    // 6Fh = 91h.
    EXPECT_EQ(lines[2047], ":107FF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF91");
    EXPECT_EQ(lines[2048], ":00000001FF");
}

TEST(PlovanHex, AllFillingImageOf512Bytes) {
    std::string text = hex_file_of("\xff", "0.5");
    EXPECT_EQ(text.size(), 1453u);
    std::vector<std::string> lines = crlf_lines(text);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");
    // Record 31 starts at 31 * 16 = 496, which is 1F0h.
    EXPECT_EQ(lines[31].substr(0, 9), ":1001F000");
    EXPECT_EQ(lines[32], ":00000001FF");
    // Without its CR LF a data record has 1 + 8 + 32 + 2 = 43 characters: colon, header fields,
    // data and checksum.
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(lines[i].size(), 43u) << i;
    EXPECT_TRUE(same_bytes(text, intel_hex(image_of("\xff", 512))));
}

// Every failure a user can meet, one row each: the message, the status, and
// what is left on disk. A failure before the output is opened creates no
// file; the file of the other kind is never touched.

Folder merged(Folder folder, const Folder &more) {
    // insert() keeps an entry that is already there, so `folder` wins over `more` for a name in
    // both.
    folder.insert(more.begin(), more.end());
    return folder;
}

std::vector<RunCase> fault_cases() {
    const Folder input = {{"ROM1.EXE", dos_executable(small_load)}};
    const Folder outputs = {{"ROM1.ROM", old_rom}, {"ROM1.HEX", old_hex}};
    const Folder old_rom_file = {{"ROM1.ROM", old_rom}};
    const Folder old_hex_file = {{"ROM1.HEX", old_hex}};
    const auto input_is = [&](const std::string &content) { return with(outputs, "ROM1.EXE", content); };
    const std::string no_load_image_input = dos_executable("");
    const std::string unmarked_input = dos_executable(std::string(600, '\0'));
    return {
        {"missing_input", outputs, {"rom1", "8"}, no_input, 1, outputs},
        {"missing_input_creates_nothing", {}, {"rom1", "8", "/h"}, no_input, 1, {}},
        {"directory_as_input", input_is(directory_entry), {"rom1", "8"}, no_input, 1, input_is(directory_entry)},
        {"unreadable_input", input_is(unreadable_entry), {"rom1", "8"}, no_input, 1, input_is(unreadable_entry)},
        {"empty_input", input_is(""), {"rom1", "8"}, no_header, 1, input_is("")},
        {"header_of_511_bytes", input_is(dos_executable("").substr(0, 511)), {"rom1", "8"}, no_header, 1,
         input_is(dos_executable("").substr(0, 511))},
        {"relocation_count_low_byte", input_is(with_byte(dos_executable(small_load), 6, 1)), {"rom1", "8"}, relocatable, 1,
         input_is(with_byte(dos_executable(small_load), 6, 1))},
        {"relocation_count_high_byte", input_is(with_byte(dos_executable(small_load), 7, 1)), {"rom1", "8", "/h"},
         relocatable, 1, input_is(with_byte(dos_executable(small_load), 7, 1))},
        {"header_without_load_image", input_is(no_load_image_input), {"rom1", "8"}, no_load_image, 1,
         input_is(no_load_image_input)},
        {"size_out_of_range", input_is(dos_executable(small_load)), {"rom1", "33"}, bad_size, 1, input_is(dos_executable(small_load))},
        {"trim_finds_no_marker", input_is(unmarked_input), {"rom1", "1", "/t"}, no_marker, 1,
         input_is(unmarked_input)},
        {"trim_finds_no_marker_creates_nothing", {{"ROM1.EXE", unmarked_input}}, {"rom1", "1", "/t", "/h"},
         no_marker, 1, {{"ROM1.EXE", unmarked_input}}},
        {"rom_name_is_a_directory", merged(with(input, "ROM1.ROM", directory_entry), old_hex_file), {"rom1", "8"},
         no_rom_file, 1, merged(with(input, "ROM1.ROM", directory_entry), old_hex_file)},
        {"hex_name_is_a_directory", merged(with(input, "ROM1.HEX", directory_entry), old_rom_file),
         {"rom1", "8", "/h"}, no_hex_file, 1, merged(with(input, "ROM1.HEX", directory_entry), old_rom_file)},
        {"rom_file_is_read_only", merged(with(input, "ROM1.ROM", read_only(old_rom)), old_hex_file),
         {"rom1", "8"}, no_rom_file, 1, merged(with(input, "ROM1.ROM", read_only(old_rom)), old_hex_file)},
        {"hex_file_is_read_only", merged(with(input, "ROM1.HEX", read_only(old_hex)), old_rom_file),
         {"rom1", "8", "/h"}, no_hex_file, 1, merged(with(input, "ROM1.HEX", read_only(old_hex)), old_rom_file)},
        // As cp refuses to copy a file onto itself: the executable is left
        // as it was, whichever link leads to it.
        {"rom_name_links_to_the_input", merged(with(input, "ROM1.ROM", link_to("ROM1.EXE")), old_hex_file),
         {"rom1", "8"}, rom_file_is_input, 1, merged(with(input, "ROM1.ROM", link_to("ROM1.EXE")), old_hex_file)},
        {"hex_name_links_to_the_input", merged(with(input, "ROM1.HEX", link_to("ROM1.EXE")), old_rom_file),
         {"rom1", "8", "/h"}, hex_file_is_input, 1, merged(with(input, "ROM1.HEX", link_to("ROM1.EXE")), old_rom_file)},
        {"rom_name_is_a_hard_link_of_the_input", merged(with(input, "ROM1.ROM", hard_link_to("ROM1.EXE")), old_hex_file),
         {"rom1", "8"}, rom_file_is_input, 1, merged(with(input, "ROM1.ROM", input.at("ROM1.EXE")), old_hex_file)},
        {"hex_name_is_a_hard_link_of_the_input", merged(with(input, "ROM1.HEX", hard_link_to("ROM1.EXE")), old_rom_file),
         {"rom1", "8", "/h"}, hex_file_is_input, 1, merged(with(input, "ROM1.HEX", input.at("ROM1.EXE")), old_rom_file)},
        {"rom_write_fails_on_a_full_disk", merged(with(input, "ROM1.ROM", link_to("/dev/full")), old_hex_file),
         {"rom1", "8"}, rom_write_failed, 1, merged(with(input, "ROM1.ROM", link_to("/dev/full")), old_hex_file)},
        {"hex_writes_fail_on_a_full_disk", merged(with(input, "ROM1.HEX", link_to("/dev/full")), old_rom_file),
         {"rom1", "32", "/h"}, "", 255, merged(with(input, "ROM1.HEX", link_to("/dev/full")), old_rom_file)},
        {"hex_close_fails_writing_the_last_text",
         merged(with(input, "ROM1.HEX", link_to("/dev/full")), old_rom_file), {"rom1", "0.5", "/h"}, "", 255,
         merged(with(input, "ROM1.HEX", link_to("/dev/full")), old_rom_file)},
    };
}

class PlovanFault : public testing::TestWithParam<RunCase> {};
TEST_P(PlovanFault, Run) { check_run(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, PlovanFault, testing::ValuesIn(fault_cases()), case_name);

// A failing close() of a named file, which no local file system produces,
// injected by a preloaded library; and without a name to fail, the same run
// succeeds. The library reaches only into the tools built with the tests.
TEST(PlovanFaultInjection, FailingCloseOfTheRomFileGives255) {
    if (!testing_built_tools()) GTEST_SKIP() << "a preloaded library reaches only the tools built here";
    const Folder input = {{"ROM1.EXE", dos_executable(small_load)}, {"ROM1.HEX", old_hex}};
    // The sanitizer runtime must let a library be preloaded before it.
    const std::vector<std::string> preload = {std::string("LD_PRELOAD=") + CLOSE_FAILURE_PRELOAD,
                                              asan_options_with("verify_asan_link_order=0")};
    std::vector<std::string> failing = preload;
    failing.push_back("FAILING_CLOSE_NAME=ROM1.ROM");
    // The file is expected complete, because its bytes were written before the close failed; the
    // failure shows in the status and not in a message.
    check_run({"", input, {"rom1", "1"}, "", 255, with(input, "ROM1.ROM", small_rom), failing});
    // This run loads the same library, so its success shows that the 255 above comes from the
    // failed close and not from preloading.
    check_run({"", input, {"rom1", "1"}, "", 0, with(input, "ROM1.ROM", small_rom), preload});
}

// Windows has no umask: there a new file must only not be read-only.
TEST(PlovanOutput, NewFileGetsReadAndWritePermissionUnderTheUmask) {
    // With 027 a new file must get 0666 & ~027 = 0640, and with 0 the full 0666, so both the mode
    // asked for and the effect of the umask are seen.
    const std::vector<mode_t> masks = windows_host() ? std::vector<mode_t>{0} : std::vector<mode_t>{0, 027};
    for (mode_t mask : masks)
        for (const char *kind : {"ROM", "HEX"}) {
            SCOPED_TRACE(std::string(kind) + " with umask " + std::to_string(mask));
            TempDir dir;
            ASSERT_TRUE(write_file(dir.file("ROM1.EXE"), dos_executable(small_load)));
            // The umask belongs to the whole process and passes to the child. It is set after the
            // input is written and restored right after the run, before an assertion can leave the
            // test.
            mode_t saved = umask(mask);
            ToolRun run = run_tool(Tool::plovan, {"rom1", "1", kind[0] == 'H' ? "/h" : "/s"}, dir.path());
            umask(saved);
            EXPECT_EQ(run.exit_status, 0);
            struct stat info;
            // The output did not exist before the run, which this check needs: opening an existing
            // file for writing leaves its mode alone.
            ASSERT_EQ(stat(dir.file(std::string("ROM1.") + kind).c_str(), &info), 0);
            if (windows_host())
                EXPECT_EQ(info.st_mode & 0600, 0600u);
            else
                EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
        }
}

// NAME's folder part is used as typed and only its last component is
// upper-cased: relative, nested and absolute folders in any case.
TEST(PlovanFolders, FolderPartIsKeptAsTyped) {
    struct Case {
        // Split at blanks and made one level at a time, so a parent must come before its child. An
        // empty text makes no folder.
        std::string folders;  // made below the test folder, outermost first
        std::string name;     // NAME as typed; "@" stands for the test folder and
                              // "%" for its drive, as the tool names them
        std::string stem;     // the files it names, below the test folder
    };
    std::vector<Case> cases = {
        {"build", "build/optrom", "build/OPTROM"},
        {"Fw Fw/rev.b", "Fw/rev.b/Rom1", "Fw/rev.b/ROM1"},
        {"fw", "@/fw/rom1", "fw/ROM1"},
        {"fw", "./fw/../fw/rom1", "fw/ROM1"},
    };
    // Windows paths: "\" and ":" end folder parts too, and a folder's name
    // is found in any case.
    if (windows_host())
        cases.insert(cases.end(), {
            {"sub", "sub\\rom1", "sub/ROM1"},
            {"fw fw/rev.b", "fw\\rev.b/Rom1", "fw/rev.b/ROM1"},
            {"fw", "@\\fw\\rom1", "fw/ROM1"},
            {"", "%rom1", "ROM1"},
            {"Fw", "fw\\rom1", "Fw/ROM1"},
        });
    for (const Case &c : cases)
        for (bool hex : {false, true}) {
            SCOPED_TRACE(c.name + (hex ? " /h" : ""));
            TempDir dir;
            std::istringstream folders(c.folders);
            for (std::string folder; folders >> folder;) ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0777), 0);
            // The input is stored under the upper-cased name, so where names are case-sensitive
            // the tool finds it only by changing the last component and leaving the folders alone.
            ASSERT_TRUE(write_file(dir.file(c.stem + ".EXE"), dos_executable(small_load)));
            const std::string folder = tool_path(dir.path());
            // A placeholder counts only as the first character. For "%rom1" the folder is cut
            // after its colon, so on drive C: the name becomes "C:rom1".
            std::string name = c.name[0] == '@'   ? folder + c.name.substr(1)
                               : c.name[0] == '%' ? folder.substr(0, folder.find(':') + 1) + c.name.substr(1)
                                                  : c.name;
            std::vector<std::string> args = {name, "1"};
            if (hex) args.push_back("/h");
            ToolRun run = run_tool(Tool::plovan, args, dir.path());
            EXPECT_EQ(run.stdout_bytes, "");
            EXPECT_EQ(run.exit_status, 0);
            std::string written;
            ASSERT_TRUE(read_file(dir.file(c.stem + (hex ? ".HEX" : ".ROM")), written));
            EXPECT_TRUE(same_bytes(written, hex ? intel_hex(small_rom) : small_rom));
        }
}

// A base name far longer than one path component, through folders.
TEST(PlovanOutput, BaseNameOfThousandsOfCharacters) {
    TempDir dir;
    std::string base;
    // Fifteen components of 250 characters with their slashes make 3,765, and "ROM1" brings the
    // base to 3,769. Each component stays within the 255 bytes that common file systems allow, so
    // it is the total length that is tried.
    for (int level = 0; level < 15; ++level) {
        base += std::string(250, 'D');
        ASSERT_EQ(mkdir(dir.file(base).c_str(), 0777), 0);
        base += '/';
    }
    base += "ROM1";
    ASSERT_GT(base.size(), 3700u);
    ASSERT_TRUE(write_file(dir.file(base + ".EXE"), dos_executable(small_load)));
    // The last four characters are typed in lower case, so the upper-casing is tried at the end of
    // a long path too.
    ToolRun run = run_tool(Tool::plovan, {base.substr(0, base.size() - 4) + "rom1", "1"}, dir.path());
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.exit_status, 0);
    std::string rom;
    ASSERT_TRUE(read_file(dir.file(base + ".ROM"), rom));
    EXPECT_EQ(rom, small_rom);
}

// The sample of the README: OPTROM.EXE made by the build.
TEST(PlovanSample, ConvertsToAnOptionRom) {
    std::string sample;
    ASSERT_TRUE(read_file(SAMPLE_EXE_PATH, sample));
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("OPTROM.EXE"), sample));
    ToolRun run = run_tool(Tool::plovan, {"optrom", "8", "/t", "/s", "/c"}, dir.path());
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_EQ(run.exit_status, 0);
    std::string rom;
    ASSERT_TRUE(read_file(dir.file("OPTROM.ROM"), rom));
    // Trimming cuts the 8 KB asked for to one block, hence the third byte 512 / 512 = 1 below. The
    // bytes 55h AAh before it mark an option ROM.
    ASSERT_EQ(rom.size(), 512u);
    EXPECT_EQ(rom.substr(0, 3), bytes({0x55, 0xaa, 0x01}));
    EXPECT_EQ(byte_sum(rom), 0u);
    EXPECT_NE(rom.find("Hello from the option ROM"), std::string::npos);
}

// plovan(1) lists each of the messages, as the runs above write them, and
// no other: the tag lines of its DIAGNOSTICS section, usage by its first line.
TEST(PlovanManualPage, ListsEveryMessage) {
    std::string page;
    ASSERT_TRUE(read_file(MANUAL_PAGE, page));
    const std::size_t start = page.find("\n.Sh DIAGNOSTICS\n");
    ASSERT_NE(start, std::string::npos);
    // The search for the next heading starts one character on, so that it does not find this one
    // again. In a last section it returns npos, and the large count then takes the rest of the
    // page.
    const std::string section = page.substr(start, page.find("\n.Sh ", start + 1) - start);
    std::vector<std::string> listed;
    for (std::size_t at = 0; (at = section.find("\n.It Sy ", at)) != std::string::npos; ++at) {
        // The tag "\n.It Sy " has eight characters. The text after it runs to the end of its line,
        // and the newline is put back because the messages end in one.
        const std::size_t from = at + 8;
        listed.push_back(section.substr(from, section.find('\n', from) - from) + "\n");
    }
    std::vector<std::string> written;
    // Usage is recognised by its address in every_message and cut to its first line; the other
    // messages must match the page in full, including the number in name_too_long.
    for (const std::string *message : every_message)
        written.push_back(message == &usage_text ? usage_text.substr(0, usage_text.find('\n') + 1) : *message);
    // The page may list the messages in any order. Sorting keeps duplicates, so one listed twice
    // makes the vectors differ just as a missing one does.
    std::sort(listed.begin(), listed.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(listed, written);
}

}  // namespace
