// The long-word lines by SIMD, for the machines that have it (dc_text.cpp asks): the same text
// as the portable code writes. Each writes the " dc.l " lines of whole records into out, which
// has room for their longest text and dc_text_slack bytes more, and returns the number of
// characters; the bytes after them are scratch.
#pragma once

#include <cstddef>

std::size_t long_word_lines_avx2(const unsigned char* data, std::size_t records, char* out);
std::size_t long_word_lines_avx512(const unsigned char* data, std::size_t records, char* out);
