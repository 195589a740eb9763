// A graph's records painted with QPainter: the third output of the graph canvas, beside the
// metafile and its SVG twin, with the same pens and dashes, brushes and hatches, marks, fonts
// and text alignment. A window draws the picture stretched over its whole client area; the
// files keep the picture's own shape (the box the SVG twin has for a window of that size).
// Pens are at least one pixel wide, so that a picture drawn small keeps every line.
#pragma once

#include <QRectF>
#include <QSize>

#include <vector>

#include "graphs/canvas.h"

class QPainter;
class QColor;

namespace gui {

// The colour of a record (red in the low byte).
QColor recordcolour(std::uint32_t colour);

// The picture's own shape for a window's client area: the box of the SVG twin drawn at that
// size (its top-left corner at the area's), the picture centred in it.
QRectF picturebox(int width, int height, QSize client);
// The same inside any rectangle (a printed page, a PDF): as large as it fits, centred.
QRectF fittedbox(int width, int height, const QRectF& target);

// Plays the records of a picture of width x height logical units into `box` (the picture
// stretched over it; callers keep the aspect with the functions above).
void playrecords(QPainter& painter, const std::vector<graphs::Record>& records, int width, int height,
                 const QRectF& box);

// A window's client area: its colour, then the picture stretched over the whole of it.
void paintpicture(QPainter& painter, const graphs::Metafile& m, QSize client, const QColor& background);

}  // namespace gui
