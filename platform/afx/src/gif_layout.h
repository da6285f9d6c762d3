// Where the first frame of a GIF lies on its logical screen. Internal.
#pragma once

#include <qlwin/types.h>

#include <QRect>
#include <QSize>

namespace qlafx {

// The largest logical screen the layer decodes, in pixels (4096 x 4096).
constexpr long long kMaxGifPixels = 4096LL * 4096;

struct GifLayout {
  QSize screen;
  QRect frame;  // on the screen
};

// False for data that is no GIF, a screen larger than kMaxGifPixels, no image
// before the data or the trailer ends, or a first frame that is empty or does not
// lie within the screen.
bool readGifLayout(const BYTE* data, size_t size, GifLayout* layout);

}  // namespace qlafx
