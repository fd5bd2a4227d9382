// The ZIP package of a Windows build (TOOL_PACKAGE_ZIP names it): unpacked,
// it holds one folder with both programs, the license, the README and both
// manual pages as HTML, and the programs run from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "exe_fixture.h"
#include "run_tool.h"
#include "vespin_banner.h"

namespace {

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
    EXPECT_EQ(list_tree(folder), (std::vector<std::string>{"LICENSE.txt", "README.md", "plovan.exe",
                                                            "plovan.html", "vespin.exe", "vespin.html"}));
    for (const char *page : {"vespin", "plovan"}) {
        std::string html;
        ASSERT_TRUE(read_file(folder + "/" + page + ".html", html)) << page;
        EXPECT_NE(html.find("<html"), std::string::npos) << page;
        EXPECT_NE(html.find("SYNOPSIS"), std::string::npos) << page;
    }

    ASSERT_TRUE(write_file(dir.file("fw.bin"), "\x74\x41"));
    ToolRun listing = run_launched(folder + "/vespin.exe", {"fw.bin"}, dir.path());
    EXPECT_EQ(listing.stdout_bytes, console_text(announce("fw.bin") + "0000  7441   tA        MOV A,#41\n"));
    EXPECT_EQ(listing.exit_status, 0);
    EXPECT_EQ(listing.stderr_bytes, "");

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
