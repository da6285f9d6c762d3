// A JPEG file read back through libjpeg, with what its header says about how it was made.
#pragma once

#include <qlwin/types.h>

#include <string>
#include <vector>

struct JpegFileInfo {
  bool bRead = false;
  int width = 0;
  int height = 0;
  bool bProgressive = false;
  std::vector<unsigned> lumaTable;    // the first quantisation table, in natural order
  std::vector<unsigned> chromaTable;  // the second
  int densityUnit = 0;
  int xDensity = 0;
  int yDensity = 0;
  std::vector<BYTE> bgr;  // top-down rows, 3 bytes a pixel
};

JpegFileInfo ReadJpegFile(const std::string& path);
// The two tables that libjpeg makes for a baseline JPEG of that quality.
void QualityTables(int quality, std::vector<unsigned>* luma, std::vector<unsigned>* chroma);
