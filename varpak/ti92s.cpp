// The TI-92 string-variable link file: layout, byte sum, name field, date and writer.
#include "ti92s.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "files.hpp"
#include "streams.hpp"

// A name's folders end at its last /, \ or drive's :.
static const char folder_separators[] = "/\\:";

// Fixes the type letter to 's', so a path ending in .89i gets the TI-92 here, while the overload
// below, given 'i', finds the TI-89.
const LinkModel& link_model(const char* path)
{
    return link_model(path, 's');
}

// Compares the extension's first two characters with each table row and its third with type_letter
// in place of the row's own 's': "pic.89I" with 'i' gives the 89s row. The path's characters are
// lowered before the comparison but type_letter is not, so it must be passed in lower case. The
// reference returned points into a static table and outlives the call.
const LinkModel& link_model(const char* path, char type_letter)
{
    static const LinkModel models[] = {
        {"89s", "**TI89**", "89S"},
        {"9xs", "**TI92P*", "9XS"},
        {"v2s", "**TI92P*", "V2S"},
        {"92s", "**TI92**", "92S"},  // and every other extension
    };
    // The dot is sought in the last component, so one in a folder's name, as in "v1.89s/out", does
    // not count as an extension.
    const char* name = last_part(path, folder_separators);
    const char* dot = std::strrchr(name, '.');
    for (const LinkModel& model : models) {
        // The length is tested first: it keeps the three reads below inside the string and turns
        // down longer extensions such as .89sx.
        bool same = dot != nullptr && std::strlen(dot + 1) == 3;
        for (int i = 0; same && i < 3; i++)
            same = std::tolower(static_cast<unsigned char>(dot[1 + i])) == (i < 2 ? model.extension[i] : type_letter);
        if (same)
            return model;
    }
    // The fallback is taken by index, so a row added to the table must leave the TI-92 at 3 or
    // change this number.
    return models[3];
}

std::uint16_t byte_sum16(const unsigned char* data, std::size_t length)
{
    // The addition is done in int and cast back, which wraps it modulo 65,536: 0xFFFF plus 2
    // leaves 1.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; i++)
        sum = static_cast<std::uint16_t>(sum + data[i]);
    return sum;
}

// "Data42.92s" is cut to "Data42.9" and becomes Data42, a zero, then 9. A name with no dot in its
// first eight bytes, such as "longfilename.92s", fills the field and leaves no zero in it.
std::array<unsigned char, 8> name_field(const char* path)
{
    const char* base = last_part(path, folder_separators);

    // Nine bytes, as the calculator's names are at most eight characters and a terminator.
    unsigned char copy[9] = {};
    std::size_t used = 0;
    while (used < 8 && base[used] != '\0') {
        copy[used] = static_cast<unsigned char>(base[used]);
        used++;
    }
    // Only the dot itself is cleared: whatever followed it stays in the field.
    for (std::size_t i = used; i-- > 0;) {
        if (copy[i] == '.') {
            copy[i] = 0;
            break;
        }
    }

    std::array<unsigned char, 8> field;
    std::memcpy(field.data(), copy, field.size());
    return field;
}

std::array<char, 24> date_text(const std::tm& local)
{
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // In C++ the remainder of a negative number is negative or zero, so 7 is added and the
    // remainder taken again: -1 gives 6, Sat. This keeps the offsets below inside the two strings,
    // whatever the caller's tm holds.
    const int day = ((local.tm_wday % 7) + 7) % 7;
    const int month = ((local.tm_mon % 12) + 12) % 12;

    char text[64];
    // The widths add up to 3+1+3+3+1+8+1+4 = 24. They are minimums, so the text has at least the
    // 24 characters copied below; a field too wide for its place pushes the end of the text out of
    // the copy. The terminator is not copied.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %02d:%02d:%02d %04d", days + 3 * day, months + 3 * month,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    std::array<char, 24> date;
    std::memcpy(date.data(), text, date.size());
    return date;
}

// Returns the position just past what it wrote, so calls chain in file order. It checks no bound:
// the caller's counts must fit the buffer.
static unsigned char* put(unsigned char* at, const void* bytes, std::size_t count)
{
    std::memcpy(at, bytes, count);
    return at + count;
}

// Bits above the low 16 are dropped by the casts.
static unsigned char* put_le16(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    return at + 2;
}

// Low half first: 0x12345678 is written 78 56 34 12.
static unsigned char* put_le32(unsigned char* at, std::uint32_t value)
{
    at = put_le16(at, value & 0xFFFF);
    return put_le16(at, value >> 16);
}

std::array<unsigned char, ti92s_head_size> link_file_head(const char* signature, unsigned char type,
                                                          std::size_t content_size,
                                                          const std::array<unsigned char, 8>& name,
                                                          const std::array<char, 24>& date)
{
    const std::uint32_t var_size = static_cast<std::uint32_t>(content_size);
    // 90 is the 88 bytes of the head and the 2 of the checksum. Three data bytes make a content of
    // 6 and a file of 96.
    const std::uint32_t file_size = var_size + 90;
    static const unsigned char zeros[8] = {};

    // The array starts uninitialised, so the writes below must cover all 88 bytes; a field added
    // or resized moves every later offset.
    std::array<unsigned char, ti92s_head_size> head;
    unsigned char* at = head.data();
    at = put(at, signature, 8);
    at = put(at, "\x01\x00", 2);
    // With the four zeros after it, this fills the 8-byte folder name at offset 10, where
    // read_link_file looks for it.
    at = put(at, "main", 4);
    at = put(at, zeros, 4);
    at = put(at, "Archive dated ", 14);
    at = put(at, date.data(), date.size());
    at = put(at, zeros, 2);
    at = put_le16(at, 1);   // variable count
    // 60 bytes before the table, 16 for its one entry, 4 for the file size and 2 for A5 5A.
    at = put_le32(at, 82);  // offset of the data block
    at = put(at, name.data(), name.size());
    *at++ = type;
    *at++ = 0x00;  // attribute
    at = put(at, zeros, 2);
    at = put_le32(at, file_size);
    at = put(at, "\xA5\x5A", 2);
    at = put(at, zeros, 4);
    // The variable size is big-endian: it is copied as it stands into the calculator's memory.
    *at++ = static_cast<unsigned char>(var_size >> 8);
    *at++ = static_cast<unsigned char>(var_size);
    return head;
}

// The size word's bytes are added one by one, as the content's are. For "abc" as a string, the
// content sums to 97+98+99+45 = 339 and its size is 6, so the result is 345, stored as 59 01.
std::uint16_t link_file_checksum(std::size_t content_size, std::uint16_t content_sum)
{
    return static_cast<std::uint16_t>(content_sum + ((content_size >> 8) & 0xFF) + (content_size & 0xFF));
}

Bytes link_file_of(const char* signature, unsigned char type, const unsigned char* content, std::size_t content_size,
                   const std::array<unsigned char, 8>& name, const std::array<char, 24>& date)
{
    const auto head = link_file_head(signature, type, content_size, name, date);
    const std::uint16_t checksum = link_file_checksum(content_size, byte_sum16(content, content_size));
    const unsigned char tail[2] = {static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8)};
    Bytes file;
    file.reserve(ti92s_head_size + content_size + 2);
    // The first pair is spelt out to give the two braced ones their type; head is const, so its
    // pointer matches content's and tail's.
    for (const auto& [from, count] :
         {std::pair{head.data(), ti92s_head_size}, {content, content_size}, {tail, std::size_t{2}}})
        file.insert(file.end(), from, from + count);
    return file;
}

Ti92sFrame frame_92s(const char* signature, const unsigned char* data, std::size_t length,
                     const std::array<unsigned char, 8>& name, const std::array<char, 24>& date)
{
    // A string's content: the data, 00 00 and its tag 2D.
    const std::size_t content_size = length + 3;
    Ti92sFrame frame;
    frame.head = link_file_head(signature, string_type, content_size, name, date);
    // The two zeros add nothing to the sum, so adding the tag's 2D covers the content without
    // joining data and tail in one buffer.
    const std::uint16_t checksum =
        link_file_checksum(content_size, static_cast<std::uint16_t>(byte_sum16(data, length) + 0x2D));
    frame.tail = {0x00, 0x00, 0x2D, static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8)};
    return frame;
}

Bytes image_92s(const char* signature, const unsigned char* data, std::size_t length,
                const std::array<unsigned char, 8>& name, const std::array<char, 24>& date)
{
    const Ti92sFrame frame = frame_92s(signature, data, length, name, date);
    Bytes file(ti92s_head_size + length + ti92s_tail_size);
    std::memcpy(file.data(), frame.head.data(), ti92s_head_size);
    // memcpy needs valid pointers even for a count of zero, so a null data with length 0 must skip
    // it.
    if (length != 0)
        std::memcpy(file.data() + ti92s_head_size, data, length);
    std::memcpy(file.data() + ti92s_head_size + length, frame.tail.data(), ti92s_tail_size);
    return file;
}

std::array<char, 24> date_now()
{
    const std::time_t now = std::time(nullptr);
    // When localtime fails, the zeroed fields are used and the date reads "Sun Jan  0 00:00:00
    // 1900".
    std::tm local{};
    if (const std::tm* converted = std::localtime(&now))
        local = *converted;
    return date_text(local);
}

// The path is used as text, for the model and the variable's name; the file itself is left to the
// caller to write.
Bytes link_file_for(const unsigned char* data, std::size_t length, const char* path)
{
    return image_92s(link_model(path).signature, data, length, name_field(path), date_now());
}

// Reads two bytes unchecked: the caller must have made sure that at + 1 lies inside the file.
static std::uint32_t le16_at(const Bytes& file, std::size_t at)
{
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8;
}

static std::uint32_t le32_at(const Bytes& file, std::size_t at)
{
    return le16_at(file, at) | le16_at(file, at + 2) << 16;
}

// The table's entries of a link file, each 16 bytes from offset 60: where the entry's data block
// is, its name, type and attribute, and (for a folder) its count of variables. Then the file's
// size, A5 5A, and the data blocks: four zero bytes, the size word, the content, the checksum.
LinkFile read_link_file(const Bytes& file)
{
    LinkFile read;
    // Drops the variables gathered so far, so a refused file gives no partial list; a signature
    // already read stays.
    const auto refuse = [&](const std::string& reason) {
        read.refusal = reason;
        read.variables.clear();
        return read;
    };
    // The 88-byte minimum also puts the entry count at offset 58 within reach.
    if (file.size() < ti92s_head_size || file[0] != '*' || file[1] != '*')
        return refuse("not a link file (no **TI..** signature)");
    read.signature.assign(file.begin(), file.begin() + 8);
    const std::size_t entries = le16_at(file, 58);
    if (entries == 0 || 60 + 16 * entries + 6 > file.size())
        return refuse("its table of " + std::to_string(entries) + " entries does not fit the file");
    // A file of one variable has no folder entry, so its folder comes from the header; in a group,
    // each folder entry replaces it for the entries that follow.
    std::array<unsigned char, 8> folder{};
    std::copy(file.begin() + 10, file.begin() + 18, folder.begin());
    for (std::size_t k = 0; k < entries; k++) {
        const std::size_t entry = 60 + 16 * k;
        LinkVariable variable;
        std::copy(file.begin() + static_cast<std::ptrdiff_t>(entry + 4),
                  file.begin() + static_cast<std::ptrdiff_t>(entry + 12), variable.name.begin());
        variable.type = file[entry + 12];
        // A lone entry of the folder type is read as a variable, since it would have nothing to
        // hold.
        if (variable.type == folder_type && entries > 1) {
            folder = variable.name;
            continue;
        }
        const std::size_t at = le32_at(file, entry);
        // 8 bytes is the smallest block: four zeros, the size word and the checksum around an
        // empty content. The size word can be read after this test.
        if (at + 8 > file.size())
            return refuse("entry " + std::to_string(k) + "'s data lies past the file's end");
        const std::size_t size = static_cast<std::size_t>(file[at + 4]) << 8 | file[at + 5];
        if (at + 6 + size + 2 > file.size())
            return refuse("entry " + std::to_string(k) + "'s " + std::to_string(size) +
                          " bytes run past the file's end");
        variable.folder = folder;
        variable.content.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                file.begin() + static_cast<std::ptrdiff_t>(at + 6 + size));
        const std::uint16_t checksum = link_file_checksum(size, byte_sum16(variable.content.data(), size));
        if (le16_at(file, at + 6 + size) != checksum)
            return refuse("entry " + std::to_string(k) + "'s checksum is not its bytes'");
        read.variables.push_back(std::move(variable));
    }
    // Reached with nothing read when every entry in the table is a folder.
    if (read.variables.empty())
        return refuse("it holds no variable");
    return read;
}

// Builds the entry list first, as the offsets depend on its length, then writes the table and
// appends the data blocks. Variables given as main/hello, art/title, main/game give the entries
// main, hello, game, art, title.
Bytes group_file_of(const char* signature, const std::vector<LinkVariable>& variables, const std::array<char, 24>& date)
{
    // The entries: each folder where it starts, then its variables.
    struct Entry {
        std::array<unsigned char, 8> name;
        unsigned char type;
        std::uint32_t count;  // a folder's variables
        const LinkVariable* variable;
    };
    std::vector<Entry> entries;
    for (const LinkVariable& v : variables) {
        // The list's size stands for "not found"; it is also the index that the new folder gets
        // when it is pushed below.
        std::size_t folder = entries.size();
        for (std::size_t k = 0; k < entries.size(); k++)
            if (entries[k].variable == nullptr && entries[k].name == v.folder)
                folder = k;
        if (folder == entries.size())
            entries.push_back({v.folder, folder_type, 0, nullptr});
        entries[folder].count++;
        // Steps over the folder's present variables to the next folder or the end, so variables
        // keep their given order within a folder. The insertion may shift later folders, which is
        // why the index is looked up afresh for each variable.
        std::size_t after = folder + 1;
        while (after < entries.size() && entries[after].variable != nullptr)
            after++;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(after), {v.name, v.type, 0, &v});
    }
    // Holds the header, the table, the file size and A5 5A. The contents are appended after the
    // last write through at, because growing the vector may move its bytes.
    Bytes file(60 + 16 * entries.size() + 6, 0);
    static const unsigned char zeros[8] = {};
    unsigned char* at = file.data();
    at = put(at, signature, 8);
    at = put(at, "\x01\x00", 2);
    at = put(at, entries.empty() ? zeros : entries[0].name.data(), 8);
    at = put(at, "Archive dated ", 14);
    at = put(at, date.data(), date.size());
    at = put(at, zeros, 2);
    at = put_le16(at, static_cast<std::uint32_t>(entries.size()));
    // Offset of the next data block. A folder does not advance it, so its entry carries the offset
    // of its first variable's block. With five entries the first block is at 146; a content of 5
    // bytes takes 13, putting the next at 159.
    std::size_t data = file.size();
    for (const Entry& e : entries) {
        at = put_le32(at, static_cast<std::uint32_t>(data));
        at = put(at, e.name.data(), 8);
        *at++ = e.type;
        *at++ = 0x00;  // attribute
        at = put_le16(at, e.count);
        if (e.variable != nullptr)
            data += 4 + 2 + e.variable->content.size() + 2;
    }
    // Past the last block, data equals the size of the finished file.
    at = put_le32(at, static_cast<std::uint32_t>(data));
    put(at, "\xA5\x5A", 2);
    // Must visit the entries in the table's order and append as many bytes for each as were
    // counted above, or the stored offsets point to the wrong blocks.
    for (const Entry& e : entries) {
        if (e.variable == nullptr)
            continue;
        const Bytes& content = e.variable->content;
        file.insert(file.end(), {0, 0, 0, 0, static_cast<unsigned char>(content.size() >> 8),
                                 static_cast<unsigned char>(content.size())});
        file.insert(file.end(), content.begin(), content.end());
        const std::uint16_t checksum = link_file_checksum(content.size(), byte_sum16(content.data(), content.size()));
        file.insert(file.end(), {static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8)});
    }
    return file;
}
