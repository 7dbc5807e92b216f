#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The lines of one page in the order a reader takes them. The PDF reader
// finds the lines and their places; the order is read off the page the way
// a person reads it: from the top down, and where the page is set in columns
// (a resume's sidebar, a newsletter, a table used for layout), one column
// whole before the next, left to right (right to left for right-to-left
// scripts). A column is a stretch of lines with a clear gap beside them from
// top to bottom; a full-width line (a heading, a banner) ends the stretch.
// A grid whose cells line up row by row, each cell a short block (a table of
// skills, of dates), is read row by row instead. Linear in the lines after
// sorting them.
class PdfReadingOrder
{
public:
    PdfReadingOrder() = delete;

    struct Line
    {
        QString text;
        // In the page's coordinates, y growing downwards.
        QRectF box;
    };

    // The page's text: the lines in reading order, one a line.
    static QString text(const QList<Line> &lines);
};
