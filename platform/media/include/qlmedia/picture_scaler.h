// Scales a 24-bit picture (blue, green, red, rows padded to four bytes) to another size,
// bilinear, keeping its row order. Any thread may call it.
#pragma once

#include <qlwin/types.h>

// pTarget holds DibRowBytes(nTargetWidth) x nTargetHeight bytes, pSource the same for its
// size. FALSE for a size that is not positive.
BOOL ScaleRgb24Picture(const BYTE* pSource, LONG nSourceWidth, LONG nSourceHeight, BYTE* pTarget, LONG nTargetWidth,
                       LONG nTargetHeight);
