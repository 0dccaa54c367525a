// PedroM's image as TiEmu takes it: wrapped as an upgrade, or TiEmu's own conversion of it set to
// the first hardware.
#include "pedrom.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

Bytes pedrom_upgrade(const ModelInfo& model, const Bytes& image)
{
    unsigned char head[78] = {'*',  '*',  'T',  'I',  'F', 'L', '*', '*',   // the upgrade's signature
                              1,    0,                                      // its revision, major and minor
                              0,                                            // flags
                              0,                                            // object type
                              0x25, 0x12, 0x20, 0x26,                       // its date: day, month, year (BCD)
                              8,                                            // the name's length
                              'b',  'a',  's',  'e',  'c', 'o', 'd', 'e'};  // the name, then 23 bytes of filler
    head[48] = model.device;                                                // the calculator it is for
    head[49] = 0x23;                                                        // an operating system; 24 of filler
    for (unsigned k = 0; k < 4; k++)                                        // the image's length, low byte first
        head[74 + k] = static_cast<unsigned char>(image.size() >> (8 * k));
    // Both appended to a file made first: GCC 12 warns falsely of a copy past the header's end.
    Bytes file;
    file.reserve(sizeof head + image.size());
    for (const auto& [from, count] :
         {std::pair{static_cast<const unsigned char*>(head), sizeof head}, {image.data(), image.size()}})
        file.insert(file.end(), from, from + count);
    return file;
}

namespace {

std::uint32_t little32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t big32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void put_big32(Bytes& b, std::size_t at, std::uint32_t value)
{
    for (unsigned k = 0; k < 4; k++)
        b[at + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

}  // namespace

std::string set_first_hardware(Bytes& converted)
{
    // TiEmu's image: its signature, the header's size at 20, the hardware type at 36; then the ROM.
    static const char signature[] = "TiEmu img";
    if (converted.size() < 0x48 || !std::equal(signature, signature + 9, converted.begin()))
        return "not an image TiEmu made";
    const std::size_t rom = little32(converted, 20);
    converted[36] = 1;
    // The ROM's FEEDBABE, then the pointer to its hardware parameter block (kept at the ROM's base
    // plus what the pointer's low 20 bits say): its hardware revision at +6, its boot revision at
    // +14 and its gate array at +22, each a long.
    static const unsigned char feedbabe[] = {0xFE, 0xED, 0xBA, 0xBE};
    const auto found = std::search(converted.begin() + static_cast<std::ptrdiff_t>(rom), converted.end(),
                                   std::begin(feedbabe), std::end(feedbabe));
    if (found == converted.end() || found + 8 > converted.end())
        return "its ROM holds no hardware parameter block";
    const std::size_t pointer = static_cast<std::size_t>(found - converted.begin()) + 4;
    const std::size_t block = rom + (big32(converted, pointer) & 0xFFFFF);
    if (block + 26 > converted.size())
        return "its hardware parameter block lies past its end";
    put_big32(converted, block + 6, 0);
    put_big32(converted, block + 14, 0);
    put_big32(converted, block + 22, 1);
    return "";
}
