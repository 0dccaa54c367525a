// `cmake --install` into a temp DESTDIR puts the six programs in bin/, a clean manual page for
// each in share/man/man1/, and kit.mk, unzx0.s and unzx0.h in share/ti92-kit/; the installed
// programs run.
#include "kit_test.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Install, ProgramsAndManualPagesUnderDestdir)
{
    TempDir dest;
    RunOptions options;
    options.env = {"DESTDIR=" + dest.path.string()};
    const auto install = run_native(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", "/opt/kit"}, options);
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const std::filesystem::path prefix = dest.path / "opt/kit";
    for (const char* shared : {"kit.mk", "unzx0.s", "unzx0.h", "kit-program.ld", "kit-start.s"})
        EXPECT_TRUE(std::filesystem::exists(prefix / DATADIR / "ti92-kit" / shared)) << shared;
    for (const std::string name : {"varpak", "pelbrix", "tessor", "generate", "graypng", "squeeze", "progpak"}) {
        const auto program_path = prefix / BINDIR / name;
        const auto page = prefix / MANDIR / "man1" / (name + ".1");
        ASSERT_TRUE(std::filesystem::exists(program_path)) << program_path;
        ASSERT_TRUE(std::filesystem::exists(page)) << page;
        const auto lint = run_native("groff", {"-man", "-ww", "-z", page.string()});
        EXPECT_EQ(lint.status, 0) << name;
        EXPECT_EQ(lint.err, "") << name;
        // With no arguments each says how it is used, graypng and squeeze on standard error.
        const auto usage = run_native(program_path.string(), {});
        EXPECT_EQ(usage.status, 1) << name;
        EXPECT_NE(usage.out + usage.err, "") << name;
    }

    write_file(dest / "in", "abc");
    const auto r = run_native((prefix / BINDIR / "generate").string(), {dest / "in", dest / "out.s"});
    EXPECT_EQ(r.status, 0);
    const Bytes text = read_file(dest / "out.s");
    EXPECT_EQ(std::string(text.begin(), text.end()), " dc.b 97\r\n dc.b 98\r\n dc.b 99\r\n");
}

}  // namespace
