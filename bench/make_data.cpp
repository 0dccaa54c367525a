// Writes the bench's inputs to standard output, from a seeded generator, so every run sees the
// same: MIB mebibytes of random bytes, of zero bytes, or of mixed small numbers (big-endian
// 32-bit words: 0 with probability 0.4, below 256 with 0.2, below 65,536 with 0.2, any value with
// 0.2); COUNT random 64-byte tiles; a map of COLUMNS x ROWS 16-bit big-endian entries below COUNT;
// or a Tiled map of COLUMNS x ROWS cells in LAYERS layers of zlib-packed base64, over a tileset of
// COUNT tiles in tiles.png, 15 a row: the first layer full, each above it a quarter full, every
// placement flipped at random.
//   make_data random|zero|mixed MIB  |  make_data tiles COUNT  |  make_data map COLUMNS ROWS COUNT
//   make_data tmx COLUMNS ROWS COUNT LAYERS
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

static int put(const std::vector<unsigned char>& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

static std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        const unsigned long n = static_cast<unsigned long>(bytes[k]) << 16 |
                                (k + 1 < bytes.size() ? static_cast<unsigned long>(bytes[k + 1]) << 8 : 0) |
                                (k + 2 < bytes.size() ? bytes[k + 2] : 0);
        text += digits[n >> 18];
        text += digits[n >> 12 & 63];
        text += k + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        text += k + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

static int put_tmx(unsigned long columns, unsigned long rows, unsigned long count, unsigned long layers,
                   std::mt19937& generator)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                       "renderorder=\"right-down\" width=\"" +
                       std::to_string(columns) + "\" height=\"" + std::to_string(rows) +
                       "\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n <tileset firstgid=\"1\" "
                       "name=\"tiles\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"" +
                       std::to_string(count) + "\" columns=\"15\">\n  <image source=\"tiles.png\"/>\n </tileset>\n";
    for (unsigned long layer = 0; layer < layers; layer++) {
        std::vector<unsigned char> cells;
        for (unsigned long k = 0; k < columns * rows; k++) {
            std::uint32_t gid = static_cast<std::uint32_t>(1 + generator() % count) | (generator() % 8) << 29;
            if (layer > 0 && generator() % 4 != 0)
                gid = 0;
            for (int b = 0; b < 4; b++)
                cells.push_back(static_cast<unsigned char>(gid >> (8 * b)));
        }
        std::vector<unsigned char> packed(compressBound(static_cast<uLong>(cells.size())));
        uLongf length = static_cast<uLongf>(packed.size());
        if (compress2(packed.data(), &length, cells.data(), static_cast<uLong>(cells.size()), 6) != Z_OK)
            return 1;
        packed.resize(length);
        text += " <layer id=\"" + std::to_string(layer + 1) + "\" name=\"layer" + std::to_string(layer + 1) +
                "\" width=\"" + std::to_string(columns) + "\" height=\"" + std::to_string(rows) +
                "\">\n  <data encoding=\"base64\" compression=\"zlib\">" + base64(packed) + "</data>\n </layer>\n";
    }
    text += "</map>\n";
    return put(std::vector<unsigned char>(text.begin(), text.end())) != 0 || std::fflush(stdout) != 0;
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
    if (kind == "tmx" && argc > 5)
        return put_tmx(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                       std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10), generator);
    if (kind != "random" && kind != "zero" && kind != "mixed") {
        std::fprintf(stderr, "usage: make_data random|zero|mixed MIB | tiles COUNT | map COLUMNS ROWS COUNT | tmx "
                             "COLUMNS ROWS COUNT LAYERS\n");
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
