#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window layouts are given in twips (1/1440 inch); at 96 dpi that is 15 twips to a
// device-independent pixel. Rounded to the nearest pixel.
constexpr int twips(int t)
{
    return t >= 0 ? (t + 7) / 15 : -((-t + 7) / 15);
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

constexpr QSize twipsSize(int width, int height)
{
    return QSize(twips(width), twips(height));
}

constexpr QPoint twipsPoint(int left, int top)
{
    return QPoint(twips(left), twips(top));
}
