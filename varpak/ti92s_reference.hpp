// For the tests and the fuzz target: the whole file in memory, the frame around the data (the
// writer streams the three parts).
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ti92s.hpp"

inline std::vector<unsigned char> image_92s(const char* signature, const unsigned char* data, std::size_t length,
                                            const std::array<unsigned char, 8>& name, const std::array<char, 24>& date)
{
    const Ti92sFrame frame = frame_92s(signature, data, length, name, date);
    std::vector<unsigned char> file(ti92s_head_size + length + ti92s_tail_size);
    std::memcpy(file.data(), frame.head.data(), ti92s_head_size);
    if (length != 0)
        std::memcpy(file.data() + ti92s_head_size, data, length);
    std::memcpy(file.data() + ti92s_head_size + length, frame.tail.data(), ti92s_tail_size);
    return file;
}
