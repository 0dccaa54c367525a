// Fuzzes the name field and the 92S layout built in memory: any output path, any date, any data
// that fits, checked field by field as the link software reads the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.hpp"
#include "ti92s.hpp"

static unsigned le(const unsigned char* at, int count)
{
    unsigned value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | at[i];
    return value;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Input: path length, path, six date bytes, then the variable's data.
    if (size < 7)
        return 0;
    const std::size_t path_length = data[0] % 48;
    if (size < 1 + path_length + 6)
        return 0;
    const std::string path(reinterpret_cast<const char*>(data + 1), path_length);
    const std::uint8_t* when = data + 1 + path_length;
    std::tm local{};
    local.tm_wday = when[0] % 7;
    local.tm_mon = when[1] % 12;
    local.tm_mday = when[2] % 31 + 1;
    local.tm_hour = when[3] % 24;
    local.tm_min = when[4] % 60;
    local.tm_sec = when[5] % 61;
    local.tm_year = 1000 + (when[0] * 37 + when[1]) % 9000 - 1900;
    const std::uint8_t* payload = when + 6;
    std::size_t n = size - (1 + path_length + 6);
    if (n > static_cast<std::size_t>(max_92s_data))
        n = max_92s_data;

    const auto name = name_field(path.c_str());
    const auto date = date_text(local);
    const auto file = image_92s("**TI92**", payload, n, name, date);

    FUZZ_CHECK(file.size() == n + 93);
    FUZZ_CHECK(std::memcmp(file.data(), "**TI92**\x01\x00main\0\0\0\0Archive dated ", 32) == 0);
    FUZZ_CHECK(std::memcmp(file.data() + 32, date.data(), 24) == 0);
    FUZZ_CHECK(le(file.data() + 56, 2) == 0 && le(file.data() + 58, 2) == 1 && le(file.data() + 60, 4) == 82);
    FUZZ_CHECK(std::memcmp(file.data() + 64, name.data(), 8) == 0);
    FUZZ_CHECK(file[72] == 0x0C && file[73] == 0 && file[74] == 0 && file[75] == 0);
    FUZZ_CHECK(le(file.data() + 76, 4) == n + 93);
    FUZZ_CHECK(file[80] == 0xA5 && file[81] == 0x5A && le(file.data() + 82, 4) == 0);
    FUZZ_CHECK(static_cast<std::size_t>(file[86] << 8 | file[87]) == n + 3);
    FUZZ_CHECK(n == 0 || std::memcmp(file.data() + 88, payload, n) == 0);
    FUZZ_CHECK(file[88 + n] == 0 && file[89 + n] == 0 && file[90 + n] == 0x2D);
    unsigned sum = 0;
    for (std::size_t i = 86; i <= 90 + n; i++)
        sum += file[i];
    FUZZ_CHECK(le(file.data() + 91 + n, 2) == (sum & 0xFFFF));

    // The date: "Www Mmm ddd hh:mm:ss yyyy".
    for (std::size_t i : {3, 7, 10, 19})
        FUZZ_CHECK(date[i] == ' ');
    FUZZ_CHECK(date[13] == ':' && date[16] == ':');
    for (std::size_t i : {9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23})
        FUZZ_CHECK(date[i] >= '0' && date[i] <= '9');

    // The name: a prefix of the last path component, up to 8 bytes, its last dot cleared.
    const char* base = path.c_str();
    for (const char* p = base; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    const std::size_t copied = std::min<std::size_t>(std::strlen(base), 8);
    std::size_t dots_cleared = 0;
    for (std::size_t i = 0; i < 8; i++) {
        if (i >= copied)
            FUZZ_CHECK(name[i] == 0);
        else if (name[i] == 0)
            FUZZ_CHECK(base[i] == '.' && ++dots_cleared == 1);
        else
            FUZZ_CHECK(name[i] == static_cast<unsigned char>(base[i]) && (dots_cleared == 0 || base[i] != '.'));
    }
    return 0;
}
