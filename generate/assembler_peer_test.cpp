// A real 68000 assembler turns generate's text back into exactly the bytes it came from.
#include "kit_test.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AssemblerPeer, AssemblesBackIntoTheInputBytes)
{
    const std::size_t lengths[] = {0, 1, 31, 32, 33, 255, 65536 + 77};
    for (const std::size_t length : lengths) {
        TempDir dir;
        const Bytes data = random_bytes(length, static_cast<std::uint32_t>(length) * 7 + 3);
        write_file(dir / "in.bin", data);
        ASSERT_EQ(run(program("generate", GENERATE_PATH), {dir / "in.bin", dir / "data.s"}).status, 0);

        const auto as = run_native(M68K_AS, {"--fatal-warnings", "-o", dir / "data.o", dir / "data.s"});
        ASSERT_EQ(as.status, 0) << as.err;
        EXPECT_EQ(as.err, "") << length;
        const auto objcopy =
            run_native(M68K_OBJCOPY, {"-O", "binary", "-j", ".text", dir / "data.o", dir / "data.bin"});
        ASSERT_EQ(objcopy.status, 0) << objcopy.err;
        const Bytes assembled = std::filesystem::exists(dir.path / "data.bin") ? read_file(dir / "data.bin") : Bytes{};
        EXPECT_EQ(assembled.size(), data.size()) << length;
        EXPECT_TRUE(assembled == data) << length << " bytes differ after assembly";
    }
}

}  // namespace
