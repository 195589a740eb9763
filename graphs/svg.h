// The SVG twin of a metafile: the same records drawn as SVG elements in a view box of the
// picture's logical size, stretched over a given pixel size.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "graphs/canvas.h"

namespace graphs {

std::string writesvg(const Metafile& m, int pixelWidth, int pixelHeight);
// The same of records of a picture width x height in logical units (no copy of them made).
std::string writesvg(const std::vector<Record>& records, int width, int height, int pixelWidth,
                     int pixelHeight);
// The same text written to a file as it is made, a block at a time; false when a write failed.
bool writesvg(std::FILE* f, const std::vector<Record>& records, int width, int height, int pixelWidth,
              int pixelHeight);

}  // namespace graphs
