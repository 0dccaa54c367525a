// Tiled's JSON files (.tmj maps, .tsj tilesets) through nlohmann's parser. A value of the wrong
// kind is a fault named by its key, as the XML reader names an attribute.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tiled_text.hpp"

namespace {

using Json = nlohmann::json;

// Keeps going after a fault: its getters then answer with a default, an empty list or false, so
// the code that fills the structs tests nothing and the caller looks at error once at the end. Use
// one Reader for one document, as error outlives the call that set it.
struct Reader {
    std::string error;   // the first fault found
    unsigned depth = 0;  // of the groups around the layer read

    // Only the first call sticks, since error is not empty after it. Reading order therefore
    // decides which of two faults is reported.
    void fault(const std::string& where, const std::string& what)
    {
        if (error.empty())
            error = where + ": " + what;
    }

    // The value under key when it is of its kind (is), def where there is none; any other kind is a
    // fault.
    template <typename T> T typed(const Json& object, const char* key, T def, bool (Json::*is)() const noexcept,
                                  const char* kind, const std::string& where)
    {
        const auto at = object.find(key);
        if (at == object.end())
            return def;
        // The kind is tested before get runs, which would throw on a string where a number is
        // asked for.
        if (!((*at).*is)()) {
            fault(where, std::string("\"") + key + "\" is " + at->dump() + ", not " + kind);
            return def;
        }
        return at->template get<T>();
    }
    double number(const Json& object, const char* key, double def, const std::string& where)
    {
        return typed(object, key, def, &Json::is_number, "a number", where);
    }
    // Goes through double, so 3.0 is taken as 3 while 3.5 is a fault.
    long whole(const Json& object, const char* key, long def, const std::string& where)
    {
        const double value = number(object, key, static_cast<double>(def), where);
        // The range is tested before the cast, because converting a double that long cannot hold
        // is undefined; the bound fits a 32-bit long as well. A def of 0 passes, so a value that
        // fails came from the key and at(key) finds it.
        if (value != std::floor(value) || std::fabs(value) > 2147483647.0) {
            fault(where, std::string("\"") + key + "\" is " + object.at(key).dump() + ", not a whole number");
            return def;
        }
        return static_cast<long>(value);
    }
    std::uint32_t gid(const Json& value, const std::string& where)
    {
        // The parser stores -1 as signed and 2.0 as floating point, so both are refused here. The
        // compare is made in 64 bits: 4294967296 is refused and not cut down to 0, while
        // 2147483650, GID 2 with the top flip bit, passes.
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) {
            fault(where, value.dump() + " is not a GID (0 to 4294967295)");
            return 0;
        }
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    std::string text(const Json& object, const char* key, const std::string& where)
    {
        return typed(object, key, std::string(), &Json::is_string, "a string", where);
    }
    bool flag(const Json& object, const char* key, bool def, const std::string& where)
    {
        return typed(object, key, def, &Json::is_boolean, "true or false", where);
    }
    // The array under key, or an empty one (a fault when the key holds something else).
    const Json& array(const Json& object, const char* key, const std::string& where)
    {
        // Static because it is returned by reference and must outlive the call.
        static const Json none = Json::array();
        const auto at = object.find(key);
        if (at == object.end())
            return none;
        if (!at->is_array()) {
            fault(where, std::string("\"") + key + "\" is not an array");
            return none;
        }
        return *at;
    }
    bool is_object(const Json& value, const std::string& where)
    {
        if (!value.is_object())
            fault(where, "not an object");
        return value.is_object();
    }

    TiledProperties properties(const Json& object, const std::string& where)
    {
        TiledProperties list;
        for (const Json& p : array(object, "properties", where)) {
            if (!is_object(p, where + ", a property"))
                continue;
            const auto value = p.find("value");
            std::string written;
            // Whatever its kind, the value ends up as text: true becomes true, 5 becomes 5, and a
            // string is taken without the quotes that dump would add. Without a value key it stays
            // empty.
            if (value != p.end())
                written = value->is_string() ? value->get<std::string>() : value->dump();
            list.push_back({text(p, "name", where), written});
        }
        return list;
    }

    CellsText cells(const Json& holder, const Json& layer, const std::string& where)
    {
        // A chunk carries its own data while encoding and compression stand on the layer around
        // it, hence two objects; a layer without chunks is passed as both.
        CellsText c;
        c.encoding = text(layer, "encoding", where);
        c.compression = text(layer, "compression", where);
        const auto data = holder.find("data");
        if (data == holder.end())
            return c;
        if (data->is_string()) {
            c.text = data->get<std::string>();
            if (c.encoding.empty())
                c.encoding = "base64";
        } else if (data->is_array()) {
            c.encoding.clear();
            c.gids.reserve(data->size());
            for (const Json& g : *data)
                c.gids.push_back(gid(g, where + ", \"data\""));
        } else {
            fault(where, "\"data\" is neither an array of GIDs nor a string");
        }
        return c;
    }

    // Calls itself through layers for a group. The path in where grows with it: layer 'things'
    // inside group 'front' is reported as layer 'front', layer 'things'.
    LayerText layer(const Json& node, const std::string& parent)
    {
        LayerText l;
        // The name is read by hand, since text would need this very path to report a fault.
        // contains comes first because [] on a const object must not meet a missing key.
        const std::string where =
            parent + "layer '" +
            (node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : std::string()) + "'";
        const std::string kind = text(node, "type", where);
        // An unknown word falls through to group here; the test below makes it a fault.
        l.kind = kind == "tilelayer"     ? LayerText::Kind::tiles
                 : kind == "objectgroup" ? LayerText::Kind::objects
                 : kind == "imagelayer"  ? LayerText::Kind::image
                                         : LayerText::Kind::group;
        if (kind != "tilelayer" && kind != "objectgroup" && kind != "imagelayer" && kind != "group")
            fault(where, "\"type\" is '" + kind + "', not a kind of layer Tiled writes");
        l.name = text(node, "name", where);
        l.visible = flag(node, "visible", true, where);
        l.opacity = number(node, "opacity", 1, where);
        l.offset_x = number(node, "offsetx", 0, where);
        l.offset_y = number(node, "offsety", 0, where);
        l.parallax_x = number(node, "parallaxx", 1, where);
        l.parallax_y = number(node, "parallaxy", 1, where);
        l.tint = text(node, "tintcolor", where);
        l.width = whole(node, "width", 0, where);
        l.height = whole(node, "height", 0, where);
        if (l.kind == LayerText::Kind::tiles) {
            if (node.contains("chunks")) {
                for (const Json& c : array(node, "chunks", where))
                    if (is_object(c, where + ", a chunk"))
                        l.chunks.push_back({whole(c, "x", 0, where), whole(c, "y", 0, where),
                                            whole(c, "width", 0, where), whole(c, "height", 0, where),
                                            cells(c, node, where)});
            } else {
                l.cells = cells(node, node, where);
            }
        } else if (l.kind == LayerText::Kind::objects) {
            for (const Json& o : array(node, "objects", where)) {
                if (!is_object(o, where + ", an object"))
                    continue;
                // Braces evaluate left to right, so the fields are read, and their faults found,
                // in the order of the struct. The bare 0 is the GID of an object without a tile,
                // replaced below when there is a gid key.
                ObjectText object{whole(o, "id", 0, where),
                                  text(o, "name", where),
                                  number(o, "x", 0, where),
                                  number(o, "y", 0, where),
                                  number(o, "width", 0, where),
                                  number(o, "height", 0, where),
                                  0,
                                  properties(o, where),
                                  text(o, "template", where)};
                if (o.contains("gid"))
                    object.gid = gid(o["gid"], where + ", \"gid\"");
                l.objects.push_back(std::move(object));
            }
        } else if (l.kind == LayerText::Kind::group && depth++ == max_group_depth) {
            fault(where, "groups nested more than " + std::to_string(max_group_depth) + " deep");
        } else if (l.kind == LayerText::Kind::group) {
            l.layers = layers(node, where + ", ");
            depth--;
        }
        return l;
    }

    std::vector<LayerText> layers(const Json& parent, const std::string& where)
    {
        std::vector<LayerText> list;
        for (const Json& node : array(parent, "layers", where.empty() ? "the map" : where))
            if (is_object(node, where + "a layer"))
                list.push_back(layer(node, where));
        return list;
    }

    TilesetText tileset(const Json& node, const std::string& where)
    {
        // Fills what a tileset says of itself. firstgid and source are the map's to give, so they
        // are left for the callers.
        TilesetText t;
        t.name = text(node, "name", where);
        t.tile_width = whole(node, "tilewidth", 0, where);
        t.tile_height = whole(node, "tileheight", 0, where);
        t.tile_count = whole(node, "tilecount", 0, where);
        t.columns = whole(node, "columns", 0, where);
        t.margin = whole(node, "margin", 0, where);
        t.spacing = whole(node, "spacing", 0, where);
        t.image = text(node, "image", where);
        t.trans = text(node, "transparentcolor", where);
        if (!t.trans.empty() && t.trans[0] == '#')
            t.trans.erase(0, 1);
        for (const Json& tile : array(node, "tiles", where))
            if (is_object(tile, where + ", a tile"))
                t.tiles.push_back({whole(tile, "id", 0, where), text(tile, "image", where), properties(tile, where)});
        return t;
    }
};

// The document, or the parser's reason it is not JSON, with its line.
std::string parse(const Bytes& file, Json& document)
{
    try {
        document = Json::parse(file.begin(), file.end());
    } catch (const Json::out_of_range& e) {
        // A number too large for a double, such as 1e999, ends here; this exception carries no
        // byte position, so no line is named.
        return std::string("not valid JSON: ") + e.what();
    } catch (const Json::parse_error& e) {
        const auto end = file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(e.byte, file.size()));
        const std::string what = e.what();
        // The parser's own words, after its "[json.exception.parse_error.101] parse error at ...: ".
        const std::size_t colon = what.find(": ", what.find("parse error"));
        return "line " + std::to_string(1 + std::count(file.begin(), end, '\n')) +
               ": not valid JSON: " + (colon == std::string::npos ? what : what.substr(colon + 2));
    }
    if (!document.is_object())
        return "not a JSON object";
    return "";
}

}  // namespace

// Returns the first fault, or nothing. The map is filled as reading goes on, so after a refusal it
// may hold part of the file; test the returned string before using it.
std::string parse_tmj(const Bytes& file, MapText& map)
{
    Json document;
    if (std::string refusal = parse(file, document); !refusal.empty())
        return refusal;
    Reader reader;
    const std::string where = "the map";
    if (reader.text(document, "type", where) != "map")
        return "\"type\" is not \"map\": not a Tiled map";
    map.orientation = reader.text(document, "orientation", where);
    map.width = reader.whole(document, "width", 0, where);
    map.height = reader.whole(document, "height", 0, where);
    map.tile_width = reader.whole(document, "tilewidth", 0, where);
    map.tile_height = reader.whole(document, "tileheight", 0, where);
    map.infinite = reader.flag(document, "infinite", false, where);
    for (const Json& node : reader.array(document, "tilesets", where)) {
        if (!reader.is_object(node, "a tileset"))
            continue;
        // With a source the entry yields only that name and firstgid; the tileset's own fields are
        // not looked at, even if present.
        const std::string source = reader.text(node, "source", "a tileset");
        TilesetText t =
            source.empty() ? reader.tileset(node, "tileset '" + reader.text(node, "name", "") + "'") : TilesetText{};
        if (node.contains("firstgid"))
            t.firstgid = reader.gid(node["firstgid"], "a tileset's \"firstgid\"");
        t.source = source;
        map.tilesets.push_back(std::move(t));
    }
    map.layers = reader.layers(document, "");
    return reader.error;
}

std::string parse_tsj(const Bytes& file, TilesetText& tileset)
{
    Json document;
    if (std::string refusal = parse(file, document); !refusal.empty())
        return refusal;
    Reader reader;
    // firstgid belongs to the map that names the tileset and is not read from the tileset's file;
    // the assignment below replaces the whole struct, so it is saved and put back.
    const std::uint32_t firstgid = tileset.firstgid;
    tileset = reader.tileset(document, "the tileset");
    tileset.firstgid = firstgid;
    return reader.error;
}
