// A picture taken a strip of rows at a time, so that no command holds it whole: the commands that
// cut a decoded picture (sprites into frames, a level into tiles) keep one strip of rows, and the
// one that draws a picture into the encoder (screen) draws one strip at a time. An interlaced
// PNG's passes each go over the whole picture: it is held whole, and cut once it is decoded.
#pragma once

struct Strips {
    unsigned strip_height = 16;  // the rows a cut takes
    unsigned height = 0;         // the picture's
    bool whole = false;          // held whole: an interlaced PNG
};

// The rows a buffer of the strips holds, and the buffer's row that holds row y of the picture.
inline unsigned rows_held(const Strips& strips)
{
    return strips.whole ? strips.height : strips.strip_height;
}

inline unsigned held_row(const Strips& strips, unsigned y)
{
    return y % rows_held(strips);
}

// Once row y has been taken into the buffer: cut(top) with the top row of the strip it completes,
// when it completes one (never while the picture is held whole).
template <typename Cut> void row_taken(const Strips& strips, unsigned y, Cut&& cut)
{
    if (!strips.whole && y % strips.strip_height == strips.strip_height - 1)
        cut(y - (strips.strip_height - 1));
}

// Once the whole picture has been taken: cut(top) for each strip of a picture held whole.
template <typename Cut> void picture_taken(const Strips& strips, Cut&& cut)
{
    if (strips.whole)
        for (unsigned top = 0; top < strips.height; top += strips.strip_height)
            cut(top);
}

// Before row y is given out, top to bottom: draw(top) for the strip that it starts, when it starts
// one.
template <typename Draw> void row_wanted(const Strips& strips, unsigned y, Draw&& draw)
{
    if (y % strips.strip_height == 0)
        draw(y);
}
