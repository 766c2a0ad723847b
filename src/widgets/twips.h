#pragma once

#include <QApplication>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

// Twips for one window as the screen and the desktop's font have them. A twip is a
// fixed length, so at a higher logical dpi it takes more pixels (10 to a twip at 144
// dpi rather than 15); and the layouts hold the texts of the desktop's default font, so
// a larger desktop font grows the layout with it instead of the text being cut. At 96
// dpi and a font no larger than the default, every value is the same as twips() gives.
class TwipsScale
{
public:
    // The desktop font size the layouts were drawn to hold, in points.
    static constexpr double layoutFontPoints = 9.0;

    constexpr TwipsScale() = default;
    // factor: pixels per twip over those at 96 dpi and the default font.
    constexpr explicit TwipsScale(double factor) : m_factor(factor) {}

    // For a window on widget's screen, with the desktop font `font`.
    static TwipsScale forWindow(const QWidget *widget, const QFont &font = QApplication::font())
    {
        const double dpi = widget ? widget->logicalDpiY() : 96.0;
        return TwipsScale(dpi / 96.0 * fontGrowth(font, dpi));
    }

    // How much larger than the default the font is, at least 1: the layouts never shrink.
    static double fontGrowth(const QFont &font, double dpi = 96.0)
    {
        double points = font.pointSizeF();
        if (points <= 0 && font.pixelSize() > 0)
            points = font.pixelSize() * 72.0 / dpi;
        return std::max(1.0, points / layoutFontPoints);
    }

    constexpr double factor() const { return m_factor; }
    TwipsScale grownBy(double by) const { return TwipsScale(m_factor * by); }

    int px(int t) const { return int(std::lround(t * m_factor / 15.0)); }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(px(left), px(top), px(width), px(height));
    }
    QSize size(int width, int height) const { return QSize(px(width), px(height)); }
    QPoint point(int left, int top) const { return QPoint(px(left), px(top)); }

private:
    double m_factor = 1.0;
};
