// The PNG decoder and encoder around libspng.
#include "png.hpp"
#include "png_budget.hpp"

#include <spng.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The largest width or height a PNG header can state.
constexpr std::uint32_t png_max_dimension = 0x7FFFFFFF;

struct EncoderFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using EncoderContext = std::unique_ptr<spng_ctx, EncoderFree>;

// The stream reader: a short read is the PNG cut short, a failed one the system's error. Both
// are remembered, as the decoder takes an end of file inside IEND's checksum for success.
// The first bytes tell a PNG cut short from a file that is no PNG at all.
struct Source {
    std::FILE* file;
    int error;
    bool ended;
    std::size_t offset;
    unsigned char head[8];
};

const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int read_source(spng_ctx*, void* user, void* destination, std::size_t length)
{
    Source* source = static_cast<Source*>(user);
    const std::size_t got = std::fread(destination, 1, length, source->file);
    for (std::size_t i = 0; i < got && source->offset + i < sizeof source->head; i++)
        source->head[source->offset + i] = static_cast<const unsigned char*>(destination)[i];
    source->offset += got;
    if (got == length)
        return 0;
    if (std::ferror(source->file)) {
        source->error = errno != 0 ? errno : EIO;
        return SPNG_IO_ERROR;
    }
    source->ended = true;
    return SPNG_IO_EOF;
}

}  // namespace

// Why the decoding stopped with code: the system's reason a read failed, a file that is no PNG or
// is cut short, or the decoder's reason.
static std::string png_refusal(int code, const Source& source)
{
    const std::size_t seen = std::min(source.offset, sizeof source.head);
    if (source.error != 0)
        return std::strerror(source.error);
    if (source.ended && std::memcmp(source.head, png_signature, seen) != 0)
        return std::string("not a valid PNG: ") + spng_strerror(SPNG_ESIGNATURE);
    if (source.ended)
        return "the PNG is cut short";
    return std::string("not a valid PNG: ") + spng_strerror(code);
}

// The first steps of every decoding: the context with its memory budget and limits, the
// stream, and the header. A code other than 0 stops the decoding.
static int start_decoding(DecoderContext& context, Source& source, spng_ihdr& ihdr)
{
    context.reset(new_budgeted_decoder());
    if (!context)
        return SPNG_EMEM;
    spng_ctx* ctx = context.get();
    // No limit on the header's size: any size a valid header can state is read, so that the
    // caller's refusal names it; nothing is allocated for the pixels until the size has passed.
    int code = spng_set_image_limits(ctx, png_max_dimension, png_max_dimension);
    if (code == 0)
        code = spng_set_chunk_limits(ctx, 1u << 20, 1u << 20);
    if (code == 0)
        code = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // The count of kept chunks stays at the library's default limit: this version refuses to
    // lower it before any chunk has been read.
    if (code == 0)
        code = spng_set_png_stream(ctx, read_source, &source);
    if (code == 0)
        code = spng_get_ihdr(ctx, &ihdr);
    return code;
}

// How a PNG's rows come out of the decoder: in which of spng's formats, with which flags, and how
// many bytes a row of them takes.
struct RowFormat {
    int format = SPNG_FMT_RGBA8;
    int flags = SPNG_DECODE_TRNS;
    std::size_t row_bytes = 0;
};

// Decodes the PNG from in row by row in the format that choose picks once the header and the
// chunks before the image are read (a code other than 0 stops it), giving each row to take_row.
using ChooseFormat = std::function<int(spng_ctx* ctx, const spng_ihdr& ihdr, RowFormat& format)>;
static std::string decode_rows(std::FILE* in, const PictureSizeCheck& check_size, const ChooseFormat& choose,
                               const PictureRowSink& take_row)
{
    DecoderContext context;
    Source source = {in, 0, false, 0, {}};
    spng_ihdr ihdr{};
    int code = start_decoding(context, source, ihdr);
    if (code != 0)
        return png_refusal(code, source);
    const std::string refusal = check_size(ihdr.width, ihdr.height, ihdr.interlace_method != 0);
    if (!refusal.empty())
        return refusal;

    // Where the pixels of each pass of the interlaced order stand in a row.
    static const unsigned pass_x0[7] = {0, 4, 0, 2, 0, 1, 0};
    static const unsigned pass_dx[7] = {8, 8, 4, 4, 2, 2, 1};
    spng_ctx* ctx = context.get();
    RowFormat format;
    format.row_bytes = 4 * static_cast<std::size_t>(ihdr.width);
    code = choose(ctx, ihdr, format);
    Bytes row(format.row_bytes);
    if (code == 0)
        code = spng_decode_image(ctx, nullptr, 0, format.format, format.flags | SPNG_DECODE_PROGRESSIVE);
    while (code == 0) {
        spng_row_info info{};
        code = spng_get_row_info(ctx, &info);
        if (code == 0)
            code = spng_decode_row(ctx, row.data(), row.size());
        // The last row comes with the end of the image.
        if (code == 0 || code == SPNG_EOI) {
            const bool whole = ihdr.interlace_method == 0 || info.pass < 0 || info.pass > 6;
            take_row(info.row_num, whole ? 0 : pass_x0[info.pass], whole ? 1 : pass_dx[info.pass], row.data());
        }
    }
    if (code == SPNG_EOI)
        code = spng_decode_chunks(ctx);
    if (code != 0 || source.ended)
        return png_refusal(code, source);
    return "";
}

std::string decode_png_rows(std::FILE* in, const PictureSizeCheck& check_size, const PictureRowSink& take_row)
{
    return decode_rows(
        in, check_size, [](spng_ctx*, const spng_ihdr&, RowFormat&) { return 0; }, take_row);
}

// For a grey or palette PNG of up to 8 bits, not interlaced and without significant bits of its
// own (sBIT), each value's pixel as the RGBA decoding makes it, and depth the file's own (else
// depth stays 0). A code other than 0 stops the decoding: the chunks before the image are read
// here.
static int values_of(spng_ctx* ctx, const spng_ihdr& ihdr, PngValues& values)
{
    spng_sbit sbit{};
    spng_trns trns{};
    spng_plte plte{};
    int code = spng_get_sbit(ctx, &sbit);
    const bool has_sbit = code == 0;
    if (code == SPNG_ECHUNKAVAIL)
        code = spng_get_trns(ctx, &trns);
    const bool has_trns = code == 0;
    if (code == 0 || code == SPNG_ECHUNKAVAIL)
        code = spng_get_plte(ctx, &plte);
    const bool has_plte = code == 0;
    if (code != 0 && code != SPNG_ECHUNKAVAIL)
        return code;
    if (ihdr.interlace_method != 0 || ihdr.bit_depth > 8 || has_sbit)
        return 0;
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
        // A value of fewer than 8 bits is scaled up by repeating its bits, as the decoder does.
        const unsigned top = (1u << ihdr.bit_depth) - 1;
        for (unsigned v = 0; v <= top; v++) {
            const auto level = static_cast<unsigned char>(v * 255 / top);
            const unsigned char alpha = has_trns && v == trns.gray ? 0 : 255;
            values.rgba[v][0] = values.rgba[v][1] = values.rgba[v][2] = level;
            values.rgba[v][3] = alpha;
        }
        values.depth = ihdr.bit_depth;
    } else if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && has_plte) {
        // An index past the palette is black, as the decoder leaves it.
        for (unsigned i = 0; i < 256; i++) {
            const spng_plte_entry entry = i < plte.n_entries ? plte.entries[i] : spng_plte_entry{};
            values.rgba[i][0] = entry.red;
            values.rgba[i][1] = entry.green;
            values.rgba[i][2] = entry.blue;
            values.rgba[i][3] = has_trns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        }
        values.depth = ihdr.bit_depth;
    }
    return 0;
}

std::string decode_png_value_rows(std::FILE* in, const PictureSizeCheck& check_size, const PngValuesSink& take_values,
                                  const PictureRowSink& take_row)
{
    const auto choose = [&](spng_ctx* ctx, const spng_ihdr& ihdr, RowFormat& format) {
        PngValues values;
        if (const int code = values_of(ctx, ihdr, values); code != 0)
            return code;
        if (values.depth != 0)
            format = {SPNG_FMT_PNG, 0, (static_cast<std::size_t>(ihdr.width) * values.depth + 7) / 8};
        take_values(values);
        return 0;
    };
    return decode_rows(in, check_size, choose, take_row);
}

// Where an encoding goes as it is made: a file, and the error number of the write that failed.
struct Sink {
    std::FILE* file;
    int error;
};

static int write_sink(spng_ctx*, void* user, void* data, std::size_t length)
{
    Sink* sink = static_cast<Sink*>(user);
    errno = 0;
    if (std::fwrite(data, 1, length, sink->file) == length)
        return 0;
    sink->error = errno != 0 ? errno : EIO;
    return SPNG_IO_ERROR;
}

// A PNG of rows of this colour type and depth, not interlaced, taken from the source a row at a
// time: into the file sink holds, or (sink null) into the bytes returned.
static EncodedPng encode_png(const PngRowSource& row_at, std::size_t row_bytes, unsigned width, unsigned height,
                             std::uint8_t color_type, std::uint8_t bit_depth, Sink* sink = nullptr)
{
    EncodedPng png;
    EncoderContext context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        png.refusal = spng_strerror(SPNG_EMEM);
        return png;
    }
    spng_ctx* ctx = context.get();
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = bit_depth;
    ihdr.color_type = color_type;
    int code =
        sink != nullptr ? spng_set_png_stream(ctx, write_sink, sink) : spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (code == 0)
        code = spng_set_ihdr(ctx, &ihdr);
    if (code == 0)
        code = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (unsigned y = 0; code == 0 && y < height; y++)
        code = spng_encode_row(ctx, row_at(y), row_bytes);
    if (code == SPNG_EOI)
        code = 0;
    if (sink != nullptr) {
        if (code != 0)
            png.refusal = spng_strerror(code);
        return png;
    }
    std::size_t length = 0;
    void* buffer = code == 0 ? spng_get_png_buffer(ctx, &length, &code) : nullptr;
    if (buffer == nullptr) {
        png.refusal = spng_strerror(code);
        return png;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    png.bytes.assign(bytes, bytes + length);
    std::free(buffer);
    return png;
}

EncodedPng encode_gray2_png(const Bytes& rows, unsigned width, unsigned height)
{
    const std::size_t row_bytes = (width + 3) / 4;
    return encode_gray2_png_rows([&](unsigned y) { return rows.data() + y * row_bytes; }, width, height);
}

EncodedPng encode_gray2_png_rows(const PngRowSource& row_at, unsigned width, unsigned height)
{
    return encode_png(row_at, (width + 3) / 4, width, height, SPNG_COLOR_TYPE_GRAYSCALE, 2);
}

// The PNG encoded into out: 0, the error number of the write that failed, or ENOMEM for the
// encoder's own failure.
static int write_png(const PngRowSource& row_at, std::size_t row_bytes, unsigned width, unsigned height,
                     std::uint8_t color_type, std::uint8_t bit_depth, std::FILE* out)
{
    Sink sink{out, 0};
    const EncodedPng png = encode_png(row_at, row_bytes, width, height, color_type, bit_depth, &sink);
    if (sink.error != 0)
        return sink.error;
    return png.refusal.empty() ? 0 : ENOMEM;
}

int write_gray2_png_rows(const PngRowSource& row_at, unsigned width, unsigned height, std::FILE* out)
{
    return write_png(row_at, (width + 3) / 4, width, height, SPNG_COLOR_TYPE_GRAYSCALE, 2, out);
}

int write_gray_alpha_png_rows(const PngRowSource& row_at, unsigned width, unsigned height, std::FILE* out)
{
    return write_png(row_at, 2 * static_cast<std::size_t>(width), width, height, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8,
                     out);
}
