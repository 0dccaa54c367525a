// The two-plane image file: the view over its bytes, the check of its header, the image as planes
// of its own and back, and the column and shade bits of its planes.
#include "grayscale.hpp"

#include <algorithm>
#include <utility>

// Reads a two-plane file through a borrowed view, and converts between file bytes and planes held
// in memory. The view checks no length, so the fault check runs before its plane pointers are
// followed. Reading goes from that check to the view to copies, and writing lays the planes out
// where the view looks for them.
GrayscaleImage grayscale_view(const unsigned char* buffer)
{
    const std::uint8_t width = buffer[grayscale_width_offset];
    const std::uint8_t height = buffer[grayscale_height_offset];
    const unsigned char* plane1 = buffer + grayscale_header_size;
    return {width, height, plane1, plane1 + static_cast<std::size_t>(width) * height};
}

ImageFault grayscale_fault(const unsigned char* data, std::size_t length, std::size_t limit)
{
    // Eight bytes are enough to read the size; a file of exactly eight still fails below, as even
    // an empty image needs nine.
    if (length < grayscale_size_bytes)
        return ImageFault::no_header;
    const GrayscaleImage image = grayscale_view(data);
    const std::size_t size = grayscale_file_size(image.width, image.height);
    // Tested before the length, so an image too big for the limit is not reported as merely cut
    // short.
    if (size > limit)
        return ImageFault::too_large;
    if (length < size)
        return ImageFault::too_short;
    return ImageFault::none;
}

ReadImage refused_image(std::string reason)
{
    return {std::move(reason), {}};
}

std::string bytes_text(std::size_t length)
{
    return std::to_string(length) + (length == 1 ? " byte" : " bytes");
}

Bytes grayscale_file(const GrayscalePlanes& image)
{
    Bytes file(grayscale_header_size + image.plane1.size() + image.plane2.size(), 0);
    // One byte holds each size, so width and height must not exceed 255.
    file[grayscale_width_offset] = static_cast<unsigned char>(image.width);
    file[grayscale_height_offset] = static_cast<unsigned char>(image.height);
    // The copy returns the end of plane 1, where plane 2 starts; a 3 x 2 image puts it at 9 + 6 =
    // 15.
    const auto plane2 = std::copy(image.plane1.begin(), image.plane1.end(), file.begin() + grayscale_header_size);
    std::copy(image.plane2.begin(), image.plane2.end(), plane2);
    return file;
}

ReadImage read_grayscale_file(const unsigned char* data, std::size_t length)
{
    // No one-byte sizes can exceed this limit, so only short files fail here.
    if (grayscale_fault(data, length, max_grayscale_file) != ImageFault::none) {
        if (length < grayscale_header_size)
            return refused_image("the file has " + bytes_text(length) + ", fewer than the " +
                                 std::to_string(grayscale_header_size) + " of a two-plane image's header");
        const GrayscaleImage view = grayscale_view(data);
        return refused_image("the file has " + bytes_text(length) + "; a " + std::to_string(view.width) + " x " +
                             std::to_string(view.height) + " two-plane image needs " +
                             bytes_text(grayscale_file_size(view.width, view.height)));
    }
    const GrayscaleImage view = grayscale_view(data);
    const std::size_t plane_size = static_cast<std::size_t>(view.width) * view.height;
    // A zero width or height passes the fault check with nine bytes.
    if (plane_size == 0)
        return refused_image("the image is empty");
    ReadImage read;
    read.image.width = view.width;
    read.image.height = view.height;
    // Copied, so the result outlives data.
    read.image.plane1.assign(view.plane1, view.plane1 + plane_size);
    read.image.plane2.assign(view.plane2, view.plane2 + plane_size);
    return read;
}
