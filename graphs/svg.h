// The SVG twin of a metafile: the same records drawn as SVG elements in a view box of the
// picture's logical size, scaled to a given pixel size without changing its aspect.
#pragma once

#include <string>

#include "graphs/canvas.h"

namespace graphs {

// The SVG's size for a window of the given size: the largest box of the drawing's aspect
// inside it (a box within a pixel of that aspect is kept as it is).
void svgsize(const Metafile& m, int& width, int& height);
std::string writesvg(const Metafile& m, int pixelWidth, int pixelHeight);

}  // namespace graphs
