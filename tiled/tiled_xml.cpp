// Tiled's XML files (.tmx maps, .tsx tilesets) through pugixml, which expands no entity of a
// document type and fetches nothing: a file is only its own bytes.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "tiled_text.hpp"

namespace {

// Walks the XML tree that pugixml builds and copies what it says into MapText or TilesetText.
// parse_tmx and parse_tsx first have parse load the document and find its root, then a Reader
// takes the elements, with layers and layer calling each other to go down through groups. Bad
// attributes do not stop the walk: the Reader keeps the first fault and goes on with default
// values, so its error must be looked at when the walk is over.
struct Reader {
    const Bytes& file;
    std::string error;   // the first fault found
    unsigned depth = 0;  // of the groups around the layer read

    long line_at(std::ptrdiff_t offset) const
    {
        const auto end = file.begin() + std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(file.size()));
        return 1 + std::count(file.begin(), end, '\n');
    }

    void fault(const pugi::xml_node& node, const std::string& what)
    {
        // Later faults are dropped, so the message names the first one met.
        if (error.empty())
            error = "line " + std::to_string(line_at(node.offset_debug())) + ": <" + node.name() + "> " + what;
    }

    // The number an attribute holds (def when it is not there), faulting on any other text.
    double number(const pugi::xml_node& node, const char* name, double def, bool whole)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return def;
        const char* text = a.value();
        char* end = nullptr;
        // The conversions set errno on overflow but never clear it, so a value left from before
        // would look like a fault.
        errno = 0;
        const double value = whole ? static_cast<double>(std::strtol(text, &end, 10)) : std::strtod(text, &end);
        // Empty text needs its own test, since the end pointer then stands on the terminator as it
        // does after a good number. "12px" stops at the p, and "1.5" read as a whole number stops
        // at the point; both are faults.
        if (*text == '\0' || *end != '\0' || errno != 0) {
            fault(node, std::string(name) + " is '" + text + "', not " + (whole ? "a whole number" : "a number"));
            return def;
        }
        return value;
    }
    long whole(const pugi::xml_node& node, const char* name, long def = 0)
    {
        return static_cast<long>(number(node, name, static_cast<double>(def), true));
    }

    // A missing attribute is 0 without a fault, so an empty cell needs no gid written.
    std::uint32_t gid(const pugi::xml_node& node, const char* name)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a)
            return 0;
        const char* text = a.value();
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // strtoull accepts a minus sign and wraps the value round, hence the test for '-'. The
        // wide type lets 4294967296 be seen as too large instead of being cut to 0.
        if (*text == '\0' || *text == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFu) {
            fault(node, std::string(name) + " is '" + text + "', not a GID (0 to 4294967295)");
            return 0;
        }
        return static_cast<std::uint32_t>(value);
    }

    TiledProperties properties(const pugi::xml_node& node)
    {
        TiledProperties list;
        for (const pugi::xml_node p : node.child("properties").children("property")) {
            // The test is whether the attribute is there, not whether it has text: value="" stays
            // empty, and only a property without the attribute takes the text inside its element.
            const pugi::xml_attribute value = p.attribute("value");
            list.push_back({p.attribute("name").value(), value ? value.value() : p.text().get()});
        }
        return list;
    }

    // The encoding and compression are read from data, the cells from holder: the data element
    // itself in a finite map, or one of its chunks, which share data's encoding.
    CellsText cells(const pugi::xml_node& data, const pugi::xml_node& holder)
    {
        CellsText c;
        c.encoding = data.attribute("encoding").value();
        c.compression = data.attribute("compression").value();
        // A tile without a gid still adds a 0, which keeps the later cells in their places: tiles
        // with gid 1, none and 5 give 1, 0, 5.
        if (c.encoding.empty())
            for (const pugi::xml_node t : holder.children("tile"))
                c.gids.push_back(gid(t, "gid"));
        else
            c.text = holder.text().get();
        return c;
    }

    // Expects one of the four element names that layers lets through, since any name not tested
    // for here is taken as a group.
    LayerText layer(const pugi::xml_node& node)
    {
        LayerText l;
        const std::string kind = node.name();
        l.kind = kind == "layer"         ? LayerText::Kind::tiles
                 : kind == "objectgroup" ? LayerText::Kind::objects
                 : kind == "imagelayer"  ? LayerText::Kind::image
                                         : LayerText::Kind::group;
        l.name = node.attribute("name").value();
        l.visible = whole(node, "visible", 1) != 0;
        l.opacity = number(node, "opacity", 1, false);
        l.offset_x = number(node, "offsetx", 0, false);
        l.offset_y = number(node, "offsety", 0, false);
        l.parallax_x = number(node, "parallaxx", 1, false);
        l.parallax_y = number(node, "parallaxy", 1, false);
        l.tint = node.attribute("tintcolor").value();
        l.width = whole(node, "width");
        l.height = whole(node, "height");
        if (l.kind == LayerText::Kind::tiles) {
            const pugi::xml_node data = node.child("data");
            // The chunks themselves decide, not the map's infinite attribute: a single chunk makes
            // this fill chunks and leave cells empty.
            if (data.child("chunk"))
                for (const pugi::xml_node c : data.children("chunk"))
                    l.chunks.push_back(
                        {whole(c, "x"), whole(c, "y"), whole(c, "width"), whole(c, "height"), cells(data, c)});
            else
                l.cells = cells(data, data);
        } else if (l.kind == LayerText::Kind::objects) {
            // The values must stand in the order of ObjectText's fields. A braced list is
            // evaluated from left to right, so of two bad attributes the one further left here is
            // reported.
            for (const pugi::xml_node o : node.children("object"))
                l.objects.push_back({whole(o, "id"), o.attribute("name").value(), number(o, "x", 0, false),
                                     number(o, "y", 0, false), number(o, "width", 0, false),
                                     number(o, "height", 0, false), gid(o, "gid"), properties(o),
                                     o.attribute("template").value()});
        } else if (l.kind == LayerText::Kind::group && depth++ == max_group_depth) {
            fault(node, "groups nested more than " + std::to_string(max_group_depth) + " deep");
        } else if (l.kind == LayerText::Kind::group) {
            l.layers = layers(node);
            depth--;
        }
        return l;
    }

    // Keeps the layers in the order of the file and passes over other elements, such as tilesets
    // and properties, so it serves the map's root and a group alike.
    std::vector<LayerText> layers(const pugi::xml_node& parent)
    {
        std::vector<LayerText> list;
        for (const pugi::xml_node child : parent.children()) {
            const std::string kind = child.name();
            if (kind == "layer" || kind == "objectgroup" || kind == "imagelayer" || kind == "group")
                list.push_back(layer(child));
        }
        return list;
    }

    // Leaves firstgid and source at their defaults; parse_tmx and parse_tsx fill in what they need
    // after the call.
    TilesetText tileset(const pugi::xml_node& node)
    {
        TilesetText t;
        t.name = node.attribute("name").value();
        t.tile_width = whole(node, "tilewidth");
        t.tile_height = whole(node, "tileheight");
        t.tile_count = whole(node, "tilecount");
        t.columns = whole(node, "columns");
        t.margin = whole(node, "margin");
        t.spacing = whole(node, "spacing");
        // Without an image element this is a null node, whose attributes read as empty text, so a
        // collection ends up with an empty image and trans.
        const pugi::xml_node image = node.child("image");
        t.image = image.attribute("source").value();
        t.trans = image.attribute("trans").value();
        for (const pugi::xml_node tile : node.children("tile"))
            t.tiles.push_back({whole(tile, "id"), tile.child("image").attribute("source").value(), properties(tile)});
        return t;
    }
};

// The document's root element of that name (root), or the reason there is none: the parser's,
// with its line, where the file is not XML.
std::string parse(const Bytes& file, pugi::xml_document& document, Reader& reader, const char* name, const char* what,
                  pugi::xml_node& root)
{
    // Naming UTF-8 keeps pugixml from guessing another encoding and converting the bytes, so the
    // offset of an error matches the bytes that line_at counts.
    const pugi::xml_parse_result result =
        document.load_buffer(file.data(), file.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        return "line " + std::to_string(reader.line_at(result.offset)) +
               ": not well-formed XML: " + result.description();
    root = document.child(name);
    if (!root)
        return std::string("no <") + name + "> element: not a Tiled " + what;
    return "";
}

}  // namespace

std::string parse_tmx(const Bytes& file, MapText& map)
{
    pugi::xml_document document;
    Reader reader{file, "", 0};
    pugi::xml_node root;
    if (std::string refusal = parse(file, document, reader, "map", "map", root); !refusal.empty())
        return refusal;
    map.orientation = root.attribute("orientation").value();
    map.width = reader.whole(root, "width");
    map.height = reader.whole(root, "height");
    map.tile_width = reader.whole(root, "tilewidth");
    map.tile_height = reader.whole(root, "tileheight");
    map.infinite = reader.whole(root, "infinite") != 0;
    for (const pugi::xml_node node : root.children("tileset")) {
        // For a tileset in its own file only the firstgid and source are taken here; read_tileset
        // gets the rest from that file.
        TilesetText t = node.attribute("source") ? TilesetText{} : reader.tileset(node);
        // Set after the line above, which fills the whole struct.
        t.firstgid = reader.gid(node, "firstgid");
        t.source = node.attribute("source").value();
        map.tilesets.push_back(std::move(t));
    }
    map.layers = reader.layers(root);
    // When this is not empty, map has already been filled, with defaults where the faults were,
    // and must not be used.
    return reader.error;
}

std::string parse_tsx(const Bytes& file, TilesetText& tileset)
{
    pugi::xml_document document;
    Reader reader{file, "", 0};
    pugi::xml_node root;
    if (std::string refusal = parse(file, document, reader, "tileset", "tileset", root); !refusal.empty())
        return refusal;
    // The assignment below replaces the whole struct, so the firstgid that the caller put in is
    // saved and then restored.
    const std::uint32_t firstgid = tileset.firstgid;
    tileset = reader.tileset(root);
    tileset.firstgid = firstgid;
    return reader.error;
}
