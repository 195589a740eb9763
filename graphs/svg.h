// The SVG twin of a metafile: the same records drawn as SVG elements in a view box of the
// picture's logical size, scaled to a given pixel size without changing its aspect.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "graphs/canvas.h"

namespace graphs {

// The SVG's size for a window of the given size: the largest box of the drawing's aspect
// inside it (a box within a pixel of that aspect is kept as it is).
void svgsize(const Metafile& m, int& width, int& height);
std::string writesvg(const Metafile& m, int pixelWidth, int pixelHeight);
// The same of records of a picture width x height in logical units (no copy of them made).
std::string writesvg(const std::vector<Record>& records, int width, int height, int pixelWidth,
                     int pixelHeight);
// The same text written to a file as it is made, a block at a time; false when a write failed.
bool writesvg(std::FILE* f, const std::vector<Record>& records, int width, int height, int pixelWidth,
              int pixelHeight);

}  // namespace graphs
