// Writes the bench's inputs to standard output: MIB mebibytes of random bytes, of zero bytes, or
// of mixed small numbers (big-endian 32-bit words: 0 with probability 0.4, below 256 with 0.2,
// below 65,536 with 0.2, any value with 0.2), from a seeded generator, so every run sees the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::string kind = argc > 2 ? argv[1] : "";
    if (kind != "random" && kind != "zero" && kind != "mixed") {
        std::fprintf(stderr, "usage: make_data random|zero|mixed MIB\n");
        return 1;
    }
    const long mib = std::atol(argv[2]);
    std::mt19937 generator(92);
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
        if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size())
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
