// graypng's options by one table: each row its name, the commands that take it, its part of their
// usage, and how it takes its value; a value refused as "NAME is RULE, not 'VALUE'".
#include "options.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Turns the options of a run into settings of a CommandLine, or into the sentence that refuses
// them. The caller walks option_rows(), picks a row by its name and by takes(), and calls its
// function, which writes to the shared CommandLine and returns an empty string on success. The row
// functions lean on a few helpers: chosen for a fixed set of words, take_number for ranges,
// take_once for options that must not repeat. Numbers go through whole_number, whose -1 means
// refused, so a range must not start below 0. Options are taken one at a time, so a limit that
// depends on two of them cannot be settled inside one row.
long whole_number(const std::string& text, long low, long high)
{
    // Only digits pass, so a sign, a space or an empty text is refused, while leading zeros are
    // fine: "007" is 7. The cap of six characters keeps the value at 999999 or less, so atol
    // cannot overflow; a range reaching past that could not be given in full.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long value = std::atol(text.c_str());
    return value >= low && value <= high ? value : -1;
}

// The wording that goes with whole_number: give both the same bounds and the message states the
// range that was tested.
std::string whole_number_rule(long low, long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

namespace {

// What a refused value is told: "NAME is RULE, not 'VALUE'".
std::string not_taken(const char* name, const std::string& rule, const std::string& value)
{
    return std::string(name) + " is " + rule + ", not '" + value + "'";
}

// The value's place among the words, or, when it is none of them, -1 with the refusal in refusal.
int chosen(const char* name, const std::string& value, std::initializer_list<const char*> words, std::string& refusal)
{
    // Counts the words passed so far, so at a match it is the matching word's place from 0.
    // Callers map that place to a setting, which makes the order of the words part of their
    // meaning.
    int k = 0;
    std::string rule;
    for (const char* word : words) {
        // A match returns before refusal is touched, so the caller's string must start out empty
        // to mean success.
        if (value == word)
            return k;
        k++;
        // Runs after k++, so k is now the count of words including this one: the first gets no
        // separator, the last " or ", those between ", ". Three words give "none, ordered or
        // diffusion"; a single word stands alone because k == 1 is tested first.
        rule += std::string(k == 1 ? "" : k == static_cast<int>(words.size()) ? " or " : ", ") + word;
    }
    refusal = not_taken(name, rule, value);
    return -1;
}

// A whole number from low to high into number, else the refusal.
std::string take_number(const char* name, const std::string& value, long low, long high, long& number,
                        bool two_values = false)
{
    // On a refusal number is left at -1, so a caller must look at the returned string, or clamp,
    // before casting it to an unsigned type.
    number = whole_number(value, low, high);
    if (number >= 0)
        return "";
    // two_values changes the wording alone, "1 or 2" in place of "a whole number from 1 to 2"; it
    // suits a range whose ends are next to each other.
    return not_taken(
        name, two_values ? std::to_string(low) + " or " + std::to_string(high) : whole_number_rule(low, high), value);
}

// A file or name given once.
std::string take_once(const char* name, const char*& slot, const char* argument)
{
    // Null means not given yet. An empty value still counts as given, since its pointer is not
    // null.
    if (slot != nullptr)
        return std::string(name) + " goes once";
    // Keeps the pointer and copies nothing, so the run's words must outlive the CommandLine.
    slot = argument;
    return "";
}

// In the order their usage shows them.
const OptionRow rows[] = {
    {"--plane1", "*", "[--plane1=light|dark]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--plane1", value, {"light", "dark"}, refusal);
         // A refused value (k is -1) lands on light too, but the refusal returned with it tells
         // the caller not to go on.
         line.plane1 = k == 1 ? Plane1Holds::dark : Plane1Holds::light;
         return refusal;
     }},
    {"--planes", "tiles level screen sprites sheet ", "[--planes=1|2]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--planes", value, {"1", "2"}, refusal);
         // Sets the count for maps and for sprites alike, since the row serves commands of both
         // kinds; place 0 is one plane, place 1 two.
         if (k >= 0)
             line.layout.shape.planes = line.sprites.planes = static_cast<unsigned>(k + 1);
         return refusal;
     }},
    {"--tile", "tiles level screen ", "[--tile=8|16]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--tile", value, {"8", "16"}, refusal);
         if (k >= 0)
             line.layout.shape.side = k == 0 ? 8 : 16;
         return refusal;
     }},
    {"--dither", "import level sprites bitmap pic ", "[--dither=none|ordered|diffusion]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--dither", value, {"none", "ordered", "diffusion"}, refusal);
         // The place is cast straight to Dither, so the words above must stay in the order of its
         // enumerators.
         if (k >= 0)
             line.dither = static_cast<Dither>(k);
         return refusal;
     }},
    {"--frame", "sprites sheet ", "[--frame=WxH]", true,
     [](CommandLine& line, const std::string& value, const char*) -> std::string {
         // Splits at the first x: "8x16" gives "8" and "16". In "8x16x2" the second part is
         // "16x2", which whole_number refuses for its letter. With no x both sides are -1, and
         // nothing is stored unless both are good.
         const std::size_t x = value.find('x');
         const long width =
             x == std::string::npos ? -1 : whole_number(value.substr(0, x), min_frame_side, max_frame_side);
         const long height =
             x == std::string::npos ? -1 : whole_number(value.substr(x + 1), min_frame_side, max_frame_side);
         if (width < 0 || height < 0)
             return not_taken(
                 "--frame",
                 "WxH, each side " + std::to_string(min_frame_side) + " to " + std::to_string(max_frame_side), value);
         line.sprites.frame_width = static_cast<unsigned>(width);
         line.sprites.frame_height = static_cast<unsigned>(height);
         return "";
     }},
    {"--layout", "sprites sheet ", "[--layout=planes|interlaced]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         // A refused word gives -1, which stores false along with the refusal.
         line.sprites.interlaced = chosen("--layout", value, {"planes", "interlaced"}, refusal) == 1;
         return refusal;
     }},
    {"--unit", "sprites sheet ", "[--unit=16]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         if (chosen("--unit", value, {"16"}, refusal) == 0)
             line.sprites.unit = 16;
         return refusal;
     }},
    {"--mask", "sprites sheet ", "[--mask | --key=white|black]", false,
     [](CommandLine& line, const std::string&, const char*) -> std::string {
         // Transparency::white doubles as "neither option given yet", so any other value means
         // that --mask or --key came before, in either order.
         if (line.sprites.transparency != Transparency::white)
             return "--mask and --key go apart, and each once";
         line.sprites.transparency = Transparency::mask;
         return "";
     }},
    {"--key", "sprites sheet ", "", true,
     [](CommandLine& line, const std::string& value, const char*) {
         std::string refusal;
         const int k = chosen("--key", value, {"white", "black"}, refusal);
         // The clash is reported only for a good value; a misspelt one gets its own refusal first.
         if (k >= 0 && line.sprites.transparency != Transparency::white)
             return std::string("--mask and --key go apart, and each once");
         if (k >= 0)
             line.sprites.transparency = k == 0 ? Transparency::key_white : Transparency::key_black;
         return refusal;
     }},
    {"--columns", "screen ", "[--columns=N]", true,
     [](CommandLine& line, const std::string& value, const char*) -> std::string {
         // Tested against the widest map there can be, one of 8-pixel tiles, because a --tile may
         // still follow and change the limit.
         const long columns = whole_number(value, 1, max_map_side / 8);
         if (columns < 0)  // the most are those of the tiles given so far; the check after the words has the last
             return not_taken("--columns", whole_number_rule(1, max_map_cells_of(line.layout.shape)), value);
         line.layout.columns = static_cast<unsigned>(columns);
         line.columns_given = true;
         return "";
     }},
    {"--columns", "sheet ", "[--columns=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long columns = 0;
         std::string refusal = take_number("--columns", value, 1, max_sheet_side, columns);
         // take_number leaves -1 on a refusal; the clamp to 0 keeps the cast from turning it into
         // a huge count. This row shares its name with the one above, so a row has to be found by
         // command as well as by name.
         line.sheet_columns = static_cast<unsigned>(std::max(columns, 0l));
         return refusal;
     }},
    {"--map-entry", "level screen ", "[--map-entry=1|2]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long size = 0;
         std::string refusal = take_number("--map-entry", value, 1, 2, size, true);
         // Tests the string, not the number, so the earlier setting stays untouched on a refusal.
         if (refusal.empty())
             line.layout.entry_size = static_cast<unsigned>(size);
         return refusal;
     }},
    {"--map-base", "level screen ", "[--map-base=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long base = 0;
         std::string refusal = take_number("--map-base", value, 0, max_map_entry(2), base);
         // 0 is a valid base here, so success cannot be read from a nonzero number.
         if (refusal.empty())
             line.layout.base = static_cast<unsigned>(base);
         return refusal;
     }},
    {"--tiles-from", "level ", "[--tiles-from=SET]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         // Given again, the later set replaces the earlier one, unlike the options that go through
         // take_once.
         line.tiles_from = argument;
         return std::string();
     }},
    {"--max-tiles", "level ", "[--max-tiles=N]", true,
     [](CommandLine& line, const std::string& value, const char*) {
         long most = 0;
         std::string refusal = take_number("--max-tiles", value, 1, static_cast<long>(max_map_tiles), most);
         if (refusal.empty())
             line.max_tiles = static_cast<std::size_t>(most);
         return refusal;
     }},
    {"--deps", "level ", "[--deps=FILE]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--deps", line.deps, argument);
     }},
    {"--map-size", "level ", "[--map-size=FILE]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--map-size", line.map_size, argument);
     }},
    {"--layer", "level ", "[--layer=NAME]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--layer", line.layer, argument);
     }},
    {"--property", "level ", "[--property=NAME:FILE]...", true,
     [](CommandLine& line, const std::string& value, const char* argument) -> std::string {
         const std::size_t colon = value.find(':');
         // Refuses an empty NAME, a missing colon and an empty FILE. The split is at the first
         // colon, so "a:b:c" is property "a" with file "b:c".
         if (colon == 0 || colon == std::string::npos || colon + 1 == value.size())
             return "--property is NAME:FILE, not '" + value + "'";
         // argument and value hold the same text, so an offset found in one serves in the other:
         // for "solid:out.bin" the colon is at 5 and the file starts at argument + 6. Each use
         // adds a pair.
         line.properties.push_back({value.substr(0, colon), argument + colon + 1});
         return "";
     }},
    {"--objects", "level ", "[--objects=FILE [--object-field=NAME]...]", true,
     [](CommandLine& line, const std::string&, const char* argument) {
         return take_once("--objects", line.objects, argument);
     }},
    {"--object-field", "level ", "", true,
     [](CommandLine& line, const std::string& value, const char*) {
         // Fields gather in the order given, and may come before --objects, since nothing is
         // compared here.
         line.object_fields.push_back(value);
         return std::string();
     }},
};

}  // namespace

std::span<const OptionRow> option_rows()
{
    // The table has static storage, so the span stays valid for the whole run.
    return rows;
}

bool takes(const OptionRow& row, const Command& command)
{
    if (std::strcmp(row.commands, "*") == 0)
        return true;
    // The added space stops a name from matching the start of a longer one. It also means that the
    // last name in a row's list needs its trailing space, or it is never found.
    const std::string listed = row.commands, name = std::string(command.name) + ' ';
    for (std::size_t at = 0; (at = listed.find(name, at)) != std::string::npos; at++)
        if (at == 0 || listed[at - 1] == ' ')
            return true;
    return false;
}

// The option a command must be given, shown first and without its brackets: sheet's --frame.
const char* required_option(const Command& command)
{
    return std::strcmp(command.name, "sheet") == 0 ? "--frame" : nullptr;
}
