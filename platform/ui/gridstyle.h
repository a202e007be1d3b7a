#pragma once
// The look of a data grid: a colour and a font (and a text colour) for each part
// the grid paints. One style sheet, StandardYUX, is what every grid of the till uses.

#include <QColor>
#include <QFont>

struct GridStyleItem {
    QColor background; // invalid: the grid's default for that part
    QColor textColor;  // invalid: the default text colour
    QFont font;
};

struct GridStyle {
    GridStyleItem background;        // the area below the last row
    GridStyleItem content;
    GridStyleItem contentEven;       // rows 0, 2, 4 ... of the view
    GridStyleItem contentOdd;
    GridStyleItem filterBox;
    GridStyleItem incSearch;
    GridStyleItem footer;
    GridStyleItem group;             // group rows
    GridStyleItem groupByBox;
    GridStyleItem header;
    GridStyleItem inactive;          // the focused row while the grid has no focus
    GridStyleItem indicator;
    GridStyleItem preview;
    GridStyleItem selection;         // the focused row while the grid has the focus
    GridStyleItem filterRowInfoText;
    GridStyleItem newItemRowInfoText;
    GridStyleItem groupSummary;
    GridStyleItem groupFooter;       // group footer rows
    GridStyleItem groupSortedSummary;
};

namespace gridstyle {

// A font of the family at a pixel height; when the family is not installed, the
// sans-serif fallback (DejaVu Sans here) at the same pixel height.
QFont font(const QString &family, int pixelSize, bool bold = false);

// The till's style sheet: Tahoma, 8 point as 11 pixels and 10 point as 13.
const GridStyle &StandardYUX();

} // namespace gridstyle
