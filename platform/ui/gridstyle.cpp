/*
 * Builds the fonts of the data grids and the single style they share. font() takes the asked
 * family when it is installed, otherwise the first installed of a fixed fallback list, otherwise
 * the application's font with a sans-serif hint. makeStandardYUX fills every part of a GridStyle
 * from three fonts made once at its start. StandardYUX builds that style on its first call and
 * hands every caller a const reference to the same instance.
 */
#include "gridstyle.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace gridstyle {

QFont font(const QString &family, int pixelSize, bool bold)
{
    QString chosen = family;
    // An installed family is used as it is; otherwise chosen is emptied, so only a listed fallback
    // can fill it.
    if (!QFontDatabase::hasFamily(family)) {
        chosen.clear();
        // The first installed family of the list wins, so the order of the list decides between
        // fallbacks that are all present.
        for (const char *f : {"DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
            if (QFontDatabase::hasFamily(QLatin1String(f))) {
                chosen = QLatin1String(f);
                break;
            }
        }
    }
    // With no family found, the application's font is the base; the style hint only steers Qt's
    // own matching and leaves that font's family as it is.
    QFont f = chosen.isEmpty() ? QGuiApplication::font() : QFont(chosen);
    if (chosen.isEmpty())
        f.setStyleHint(QFont::SansSerif);
    // The size is set in pixels, not points, so every item built with the same number has the same
    // height.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

namespace {

// Aggregate order of GridStyleItem: background, then text colour, then font.
GridStyleItem item(QColor bg, QColor text, QFont f)
{
    return GridStyleItem{bg, text, f};
}

GridStyle makeStandardYUX()
{
    const QString tahoma = QStringLiteral("Tahoma");
    const QFont small = font(tahoma, 11);
    const QFont smallBold = font(tahoma, 11, true);
    const QFont normal = font(tahoma, 13);
    // A default-constructed QColor is invalid, which GridStyleItem reads as the grid's own default
    // for that part.
    const QColor none;
    const QColor black(Qt::black);
    const QColor navy(0x00, 0x00, 0x80);

    GridStyle s;
    s.background = item(QColor(0xFF, 0xFF, 0xEA), none, normal);
    s.content = item(QColor(0xD9, 0xEA, 0xF7), QColor(Qt::red), normal);
    s.contentEven = item(QColor(0xD7, 0xD6, 0xB3), black, normal);
    s.contentOdd = item(QColor(0xE7, 0xE7, 0xD1), black, normal);
    s.filterBox = item(QColor(0x99, 0x9A, 0x85), black, small);
    s.incSearch = item(QColor(0xE0, 0xD9, 0xA7), black, small);
    s.footer = item(QColor(0xD7, 0xD6, 0xB3), navy, small);
    s.group = item(QColor(0xD7, 0xD6, 0xB3), none, smallBold);
    s.groupByBox = item(QColor(0xE0, 0xD9, 0xA7), black, smallBold);
    s.header = item(QColor(Qt::white), black, smallBold);
    s.inactive = item(QColor(0x94, 0xB1, 0xAB), none, normal);
    s.indicator = item(none, none, small);
    s.preview = item(QColor(0xFF, 0xFF, 0xE1), navy, small);
    // The focused row alone asks for another family, at the same 13 pixels as the normal font, and
    // falls back through font() like the others.
    s.selection = item(QColor(0xC0, 0xC0, 0xC0), black, font(QStringLiteral("Arial Unicode MS"), 13));
    s.filterRowInfoText = item(none, none, small);
    s.newItemRowInfoText = item(none, none, small);
    s.groupSummary = item(none, none, smallBold);
    s.groupFooter = item(none, none, smallBold);
    s.groupSortedSummary = item(none, none, smallBold);
    return s;
}

} // namespace

const GridStyle &StandardYUX()
{
    // Built on first use: fonts need the application's font database.
    static const GridStyle style = makeStandardYUX();
    return style;
}

} // namespace gridstyle
