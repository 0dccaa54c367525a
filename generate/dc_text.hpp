// Assembler data directives for raw bytes: every 32-byte record becomes one " dc.l " line of
// eight big-endian long words in decimal, a final short record one " dc.b " line per byte; or,
// for C, the bytes in decimal, 16 a line. Every line ends with CR LF. And the lines that name the
// data: a label, its end and its size for the assembler, an array and its size for C.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t long_line_bytes = 32;  // the bytes of one " dc.l " line
constexpr std::size_t max_long_line = 95;    // " dc.l ", 8 numbers of up to 10 digits, 7 commas, CR LF
constexpr std::size_t max_byte_line = 11;    // " dc.b ", up to 3 digits, CR LF

// The line of 32 zero bytes, which every way writes as one fixed copy (sprites, maps and padding
// are full of them), and its length.
constexpr char zero_long_line[] = " dc.l 0,0,0,0,0,0,0,0\r\n";
constexpr std::size_t zero_long_line_length = sizeof zero_long_line - 1;

// The most text dc_text writes for n bytes.
constexpr std::size_t dc_text_bound(std::size_t n)
{
    return n / long_line_bytes * max_long_line + n % long_line_bytes * max_byte_line;
}

// A number's last digits are stored eight bytes at a time, so the buffer needs this many bytes
// after the text.
constexpr std::size_t dc_text_slack = 64;

// Writes the lines for n bytes into out, which has room for dc_text_bound(n) + dc_text_slack
// bytes: n / 32 long-word lines, then one byte line for each of the n % 32 bytes left. Returns
// the number of characters of text; the bytes after them are scratch. By the fastest way of
// writing digits that the machine has.
std::size_t dc_text(const unsigned char* data, std::size_t n, char* out);

// The ways of writing the long words' digits: one for every machine; AVX2's, a record at once,
// and AVX-512's (with CD, VBMI and VBMI2), two records at once, where the build and the machine have
// them. Each writes the same text.
enum class DigitWay { portable, avx2, avx512 };
bool machine_has(DigitWay way);
// dc_text by the given way, which the machine has.
std::size_t dc_text_by(DigitWay way, const unsigned char* data, std::size_t n, char* out);

// C initializer text: "  " and 16 bytes a line in decimal, each followed by a comma (which C
// allows after the last), the last line shorter.
constexpr std::size_t c_bytes_a_line = 16;
constexpr std::size_t max_c_line = 2 + 4 * c_bytes_a_line + 2;

constexpr std::size_t c_text_bound(std::size_t n)
{
    return (n + c_bytes_a_line - 1) / c_bytes_a_line * max_c_line;
}

// Writes the C lines for n bytes into out, which has room for c_text_bound(n) + dc_text_slack
// bytes; returns the number of characters, as dc_text does.
std::size_t c_text(const unsigned char* data, std::size_t n, char* out);

// True for a name that both assemblers and C take: a letter or '_', then letters, digits and
// '_', at most 63 characters.
bool is_data_name(const std::string& name);

// Why a name that is_data_name takes would still break the text or the program built with it: it
// is a keyword of C or C++, a name the C or POSIX headers declare, or a 68000 register's name (in
// any case); null when it is free.
const char* taken_name(const std::string& name);

// The name the data takes from an input file's name, its folders left out: each byte that cannot
// be in a name becomes '_', one that would lead with a digit gets a '_' in front, and the name is
// cut to 63 characters.
std::string data_name_of(const char* path);

// The name itself when it is free, else the name with "_data" after it.
std::string safe_data_name(const std::string& name);

// The lines before the assembler directives: a comment naming the input (and its length, when it
// is known: length >= 0), with global the .globl lines, and the label at an even address (.even).
std::string labelled_head(const std::string& name, const char* input_path, long long length, bool global);
// And after them, into out (max_tail bytes), so that nothing is allocated once the text is out: the
// end label and the size, in bytes. Returns the number of characters.
constexpr std::size_t max_tail = 2 * 63 + 64;
std::size_t labelled_tail(const std::string& name, unsigned long long length, char* out);

// The C array's first line (of records of record_size bytes, when that is not 0), behind what
// puts it at an even address for the GNU compilers; and its end
// with the size. An empty input still gives one element, 0, as C has no empty arrays: the size
// says 0.
std::string c_head(const std::string& name, std::size_t records = 0, std::size_t record_size = 0);
std::size_t c_tail(const std::string& name, unsigned long long length, char* out);

// Data that is whole records of record_size bytes: each record's lines behind its label NAME_K
// (K from 0) for the assembler, or in braces of its own for C; and the lines after the tail that
// give their number and size (NAME_records, NAME_record_size).
std::string records_text(const unsigned char* data, std::size_t n, std::size_t record_size, const std::string& name,
                         bool c);
std::string records_tail(const std::string& name, std::size_t records, std::size_t record_size, bool c);
