#pragma once

#include <QApplication>
#include <QFont>

// The desktop's font at a point size for one test row, given back afterwards.
struct DesktopFont
{
    QFont before = QApplication::font();
    explicit DesktopFont(double points)
    {
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(before); }
};
