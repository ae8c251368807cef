// Turning a Raster's rows over, between top-down and bottom-up order.
#pragma once

#include "raster.h"

// Reverses the order of the rows (stride bytes each) in place and flips raster.top_down.
void flip_rows(Raster& raster);

// Brings raster into the given row order, turning it over only when it differs.
void bring_to_row_order(Raster& raster, bool top_down);
