// Frames on whole pixels: edges rounded so that frames sharing an edge share it on screen, and sizes a window can take.
#pragma once

#include "actions/Frame.hpp"

namespace qorl::WholePixels {

// Rounds the left, right, top and bottom edges to the nearest pixel (halves up) and takes the size as their
// difference: two frames that share an edge in the geometry share it on screen, with no seam and no
// overlap, which rounding origin and size separately cannot promise. Edges far beyond any screen are
// first brought within a few million pixels, so no conversion to an integer overflows.
Frame snapped(const Frame& frame);

// A frame whose width or height is under one pixel becomes one pixel wide (or high), placed so that
// the pixel lies inside `visible`; other frames are returned unchanged.
Frame atLeastOnePixelInside(const Frame& frame, const Frame& visible);

}  // namespace qorl::WholePixels
