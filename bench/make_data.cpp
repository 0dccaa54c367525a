// Writes the bench's inputs to standard output, from a seeded generator, so every run sees the
// same: MIB mebibytes of random bytes, of zero bytes, or of mixed small numbers (big-endian
// 32-bit words: 0 with probability 0.4, below 256 with 0.2, below 65,536 with 0.2, any value with
// 0.2); COUNT random 64-byte tiles; or a map of COLUMNS x ROWS 16-bit big-endian entries below COUNT.
//   make_data random|zero|mixed MIB  |  make_data tiles COUNT  |  make_data map COLUMNS ROWS COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

static int put(const std::vector<unsigned char>& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

int main(int argc, char** argv)
{
    const std::string kind = argc > 2 ? argv[1] : "";
    std::mt19937 generator(92);
    if (kind == "tiles") {
        std::vector<unsigned char> tiles(64 * std::strtoul(argv[2], nullptr, 10));
        for (auto& byte : tiles)
            byte = static_cast<unsigned char>(generator() >> 24);
        return put(tiles) != 0 || std::fflush(stdout) != 0;
    }
    if (kind == "map" && argc > 4) {
        const unsigned long cells = std::strtoul(argv[2], nullptr, 10) * std::strtoul(argv[3], nullptr, 10);
        const unsigned long count = std::strtoul(argv[4], nullptr, 10);
        std::vector<unsigned char> map;
        for (unsigned long k = 0; k < cells; k++) {
            const unsigned long entry = generator() % count;
            map.push_back(static_cast<unsigned char>(entry >> 8));
            map.push_back(static_cast<unsigned char>(entry));
        }
        return put(map) != 0 || std::fflush(stdout) != 0;
    }
    if (kind != "random" && kind != "zero" && kind != "mixed") {
        std::fprintf(stderr, "usage: make_data random|zero|mixed MIB | tiles COUNT | map COLUMNS ROWS COUNT\n");
        return 1;
    }
    const long mib = std::atol(argv[2]);
    std::vector<unsigned char> block(1 << 20);
    for (long m = 0; m < mib; m++) {
        for (std::size_t i = 0; i < block.size(); i += 4) {
            std::uint32_t word = generator();
            if (kind == "zero") {
                word = 0;
            } else if (kind == "mixed") {
                const unsigned pick = generator() % 10;
                word = pick < 4 ? 0 : pick < 6 ? word % 256 : pick < 8 ? word % 65536 : word;
            }
            for (int b = 0; b < 4; b++)
                block[i + b] = static_cast<unsigned char>(word >> (24 - 8 * b));
        }
        if (put(block) != 0)
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
