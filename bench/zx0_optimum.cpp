// Prints the fewest bytes any ZX0 stream of each file can have, by the exact programme of the
// tests (for files of a few KB: it takes time and memory in their length times the window).
//   zx0_optimum FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "zx0_reference.hpp"

int main(int argc, char** argv)
{
    for (int k = 1; k < argc; k++) {
        std::ifstream in(argv[k], std::ios::binary);
        const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
        if (!in.is_open() || data.empty()) {
            std::fprintf(stderr, "zx0_optimum: %s: cannot be read, or empty\n", argv[k]);
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>((optimal_zx0_bits(data.data(), data.size()) + 7) / 8));
    }
    return 0;
}
