// Captures to shades and bits, and shades to a PNG (the pictures' encoder) or a GIF (giflib).
#include "screens.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The weights add up to 1, so the result runs from 0 to 255. Every lightness test here uses this
// one scale: the colours' order, the LCD's two ends, the shades and the cut at 128.
double luminance(std::uint32_t rgb)
{
    return 0.299 * (rgb >> 16 & 0xFF) + 0.587 * (rgb >> 8 & 0xFF) + 0.114 * (rgb & 0xFF);
}

}  // namespace

std::vector<std::uint32_t> colours_of(const Screen& screen)
{
    std::vector<std::uint32_t> colours;
    // Each pixel is looked up among the colours found so far, so the time grows with the pixels
    // times the distinct colours.
    for (const std::uint32_t p : screen.pixels)
        if (std::find(colours.begin(), colours.end(), p) == colours.end())
            colours.push_back(p);
    std::sort(colours.begin(), colours.end(),
              [](std::uint32_t a, std::uint32_t b) { return luminance(a) > luminance(b); });
    return colours;
}

bool lcd_of(const Screen& screen, Lcd& lcd)
{
    const std::vector<std::uint32_t> colours = colours_of(screen);
    if (colours.size() != 2)
        return false;
    lcd = {luminance(colours[0]), luminance(colours[1])};
    // lcd is already overwritten here, even if two colours of equal luminance give false. The
    // strict comparison gives shades_of a span above zero to divide by.
    return lcd.white > lcd.black;
}

Bytes shades_of(const Screen& screen, const Lcd& lcd)
{
    Bytes shades(screen.pixels.size());
    const double span = lcd.white - lcd.black;
    for (std::size_t k = 0; k < shades.size(); k++) {
        // With white 205.2 and black 42.8, a pixel of 0x8E9D91 has luminance 151.1: 3 * 54.0 /
        // 162.4 is about 1.0, shade 1.
        const double step = 3 * (lcd.white - luminance(screen.pixels[k])) / span;
        // A pixel lighter than the LCD's white or darker than its black is held to 0 or 3. The
        // bounds are longs because lround gives a long and clamp takes one type.
        shades[k] = static_cast<unsigned char>(std::clamp(std::lround(step), 0l, 3l));
    }
    return shades;
}

Bytes bits_of(const Screen& screen)
{
    Bytes bits(screen.pixels.size());
    for (std::size_t k = 0; k < bits.size(); k++)
        bits[k] = luminance(screen.pixels[k]) < 128 ? 1 : 0;
    return bits;
}

std::size_t pixels_differing(const Screen& a, const Screen& b)
{
    // Captures of unequal size count as wholly different, never as 0. Only the number of pixels is
    // compared, not width against height.
    if (a.pixels.size() != b.pixels.size())
        return std::max(a.pixels.size(), b.pixels.size());
    std::size_t differ = 0;
    for (std::size_t k = 0; k < a.pixels.size(); k++)
        differ += a.pixels[k] != b.pixels[k];
    return differ;
}

EncodedPng shades_png(const Bytes& shades, unsigned width, unsigned height)
{
    // Four pixels a byte, the leftmost in the top bits, each its grey level's two bits (3 white).
    const std::size_t row_bytes = (width + 3) / 4;
    Bytes rows(row_bytes * height, 0);
    // Shades 0, 1, 2, 3 become the levels 3, 2, 1, 0, packed as 11 10 01 00, or 0xE4. A shade
    // above 3 would spoil its neighbours' bits; the unused bits that end a row stay 0.
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            rows[y * row_bytes + x / 4] |= static_cast<unsigned char>((3 - shades[y * width + x]) << (6 - 2 * (x % 4)));
    return encode_gray2_png(rows, width, height);
}

namespace {

int append_to_bytes(GifFileType* gif, const GifByteType* data, int length)
{
    Bytes* bytes = static_cast<Bytes*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    // giflib takes any count other than length as a failed write.
    return length;
}

}  // namespace

Gif animated_gif(const std::vector<Frame>& frames, unsigned width, unsigned height)
{
    Gif made;
    int error = 0;
    // giflib keeps the address of made.bytes as its UserData, so made must stay in place until
    // EGifCloseFile.
    GifFileType* gif = EGifOpen(&made.bytes, append_to_bytes, &error);
    if (gif == nullptr) {
        made.refusal = GifErrorString(error);
        return made;
    }
    // Set before the screen descriptor, which writes the header: the extensions below belong to
    // GIF89a.
    EGifSetGifVersion(gif, true);
    // The greys stand in shade order, so a shade byte serves unchanged as its pixel's palette
    // index.
    const GifColorType greys[4] = {{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}};
    ColorMapObject* palette = GifMakeMapObject(4, greys);
    bool ok = palette != nullptr &&
              EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 2, 0, palette) == GIF_OK;
    // Played over and over: the application extension NETSCAPE2.0 with a loop count of 0.
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    Bytes row(width);
    for (const Frame& f : frames) {
        // Each frame covers the whole screen, so nothing is cleared between them. The delay has 16
        // bits in the file: 65535 centiseconds at most.
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(f.centiseconds), NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr) == GIF_OK;
        for (unsigned y = 0; ok && y < height; y++) {
            // EGifPutLine takes a pointer it may write through, so the const frame is copied by
            // rows. Each frame must hold width * height shades.
            std::memcpy(row.data(), f.shades.data() + static_cast<std::size_t>(y) * width, width);
            ok = EGifPutLine(gif, row.data(), static_cast<int>(width)) == GIF_OK;
        }
    }
    // Read before EGifCloseFile, which frees gif.
    if (!ok)
        made.refusal = GifErrorString(gif->Error);
    GifFreeMapObject(palette);
    // Closing writes the end of the file through append_to_bytes and frees gif, so it runs after a
    // failure too; the first error is the one kept.
    if (EGifCloseFile(gif, &error) != GIF_OK && ok)
        made.refusal = GifErrorString(error);
    return made;
}
