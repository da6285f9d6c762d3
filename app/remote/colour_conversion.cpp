/*
 * Converts between packed 24-bit RGB and 4:2:0 YUV using lookup tables in 16.16 fixed point.
 * BuildRgbToYuvTables and BuildYuvToRgbTables fill the global tables and must run before any
 * conversion. RgbToYuv420 picks, once, the widest vector kernel the processor supports and lets it
 * convert the columns it handles. The scalar loop then finishes the remaining columns of every
 * block row, averaging each 2x2 block's chroma. Yuv420ToRgb24 goes the other way: each block's
 * chroma is shared by its four pixels and clamped through an offset table.
 */
#include "remote/colour_conversion.h"

#include "remote/rgb_to_yuv_paths.h"

#include <cmath>

const float g_RgbToYuvFactors[RGB_TO_YUV_TABLE_COUNT] = {
    65.481f, 128.553f, 24.966f, 37.797f, 74.203f, 93.786f, 18.214f, 112.0f,
};
LONG g_RgbToYuvTables[RGB_TO_YUV_TABLE_COUNT][256];
RGB_TO_YUV_SPLIT g_RgbToYuvSplits[RGB_TO_YUV_TABLE_COUNT];

LONG g_YuvToRgbLuma[256];
LONG g_YuvToRgbRedV[256];
LONG g_YuvToRgbGreenV[256];
LONG g_YuvToRgbGreenU[256];
LONG g_YuvToRgbBlueU[256];
BYTE g_YuvToRgbClip[1024];

namespace {

constexpr LONG Y_OFFSET = 16 << 16;
constexpr LONG UV_OFFSET = 128 << 16;

struct YUV_SAMPLE {
  LONG y, u, v;
};

// One pixel through the tables; u and v before the block mean.
inline YUV_SAMPLE ConvertPixel(const BYTE* p) {
  const auto& T = g_RgbToYuvTables;
  // Each table entry is i times 256 times its factor, so the shift by 16 leaves i times the factor
  // over 256. Black gives every entry 0, so Y = 16 and U = V = 128 exactly.
  return {(T[RGB_TO_YUV_Y_RED][p[0]] + T[RGB_TO_YUV_Y_GREEN][p[1]] + T[RGB_TO_YUV_Y_BLUE][p[2]] + Y_OFFSET) >> 16,
          (T[RGB_TO_YUV_UV_112][p[2]] - T[RGB_TO_YUV_U_GREEN][p[1]] - T[RGB_TO_YUV_U_RED][p[0]] + UV_OFFSET) >> 16,
          (T[RGB_TO_YUV_UV_112][p[0]] - T[RGB_TO_YUV_V_BLUE][p[2]] - T[RGB_TO_YUV_V_GREEN][p[1]] + UV_OFFSET) >> 16};
}

// The blocks of a block row from pixel x on.
void ConvertRowsFrom(const RGB_TO_YUV_ROWS& rows, int x, int w) {
  // Each step converts one 2x2 block: pixels x and x+1 of both rows.
  for (; x < w; x += 2) {
    const YUV_SAMPLE a = ConvertPixel(rows.pRgb0 + 3 * x);
    const YUV_SAMPLE b = ConvertPixel(rows.pRgb0 + 3 * x + 3);
    const YUV_SAMPLE c = ConvertPixel(rows.pRgb1 + 3 * x);
    const YUV_SAMPLE d = ConvertPixel(rows.pRgb1 + 3 * x + 3);
    rows.pY0[x] = static_cast<DWORD>(a.y);
    rows.pY0[x + 1] = static_cast<DWORD>(b.y);
    rows.pY1[x] = static_cast<DWORD>(c.y);
    rows.pY1[x + 1] = static_cast<DWORD>(d.y);
    // Chroma is the truncated mean of the block's four values. For example, u values of 130, 130,
    // 131 and 131 sum to 522, and 522 >> 2 = 130.
    rows.pU[x / 2] = static_cast<DWORD>((a.u + b.u + c.u + d.u) >> 2);
    rows.pV[x / 2] = static_cast<DWORD>((a.v + b.v + c.v + d.v) >> 2);
  }
}

// The columns of every block row that the path's vector kernel converts.
int ConvertVectorColumns(RgbToYuvPath path, int w, int h, const BYTE* pRgb, DWORD* pYuv) {
  switch (path) {
    case RgbToYuvPath::Avx2: return RgbToYuvColumnsAvx2(w, h, pRgb, pYuv);
    case RgbToYuvPath::Avx512: return RgbToYuvColumnsAvx512(w, h, pRgb, pYuv);
    case RgbToYuvPath::Scalar: break;
  }
  return 0;
}

// Chosen on the first call and kept. By the language's rule for function statics, it is
// initialised once, even when first calls run concurrently.
RgbToYuvPath BestPath() {
  static const RgbToYuvPath best = IsRgbToYuvPathSupported(RgbToYuvPath::Avx512) ? RgbToYuvPath::Avx512
                                   : IsRgbToYuvPathSupported(RgbToYuvPath::Avx2) ? RgbToYuvPath::Avx2
                                                                                 : RgbToYuvPath::Scalar;
  return best;
}

}  // namespace

void BuildRgbToYuvTables() {
  for (int t = 0; t < RGB_TO_YUV_TABLE_COUNT; ++t) {
    // A factor of 112 gives k = 28672. Byte 255 then maps to 7311360, and 7311360 >> 16 = 111.
    const double k = 256.0 * static_cast<double>(g_RgbToYuvFactors[t]);
    for (int i = 0; i < 256; ++i) g_RgbToYuvTables[t][i] = static_cast<LONG>(i * k);
    const double whole = std::floor(k);
    // k is also kept as its whole part and a 16-bit fraction. For 112, that is 28672 and 0.
    g_RgbToYuvSplits[t] = {static_cast<LONG>(whole), static_cast<WORD>((k - whole) * 65536.0)};
  }
}

bool IsRgbToYuvPathSupported(RgbToYuvPath path) {
  switch (path) {
    case RgbToYuvPath::Scalar: return true;
#if defined(__x86_64__) || defined(__i386__)
    case RgbToYuvPath::Avx2: return __builtin_cpu_supports("avx2");
    case RgbToYuvPath::Avx512:
      // The widest path needs all four feature sets. If any one is missing, BestPath falls back to
      // AVX2.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
#endif
    // On processors other than x86, every vector path reports unsupported, leaving only the scalar
    // path.
    default: return false;
  }
}

BOOL RgbToYuv420On(RgbToYuvPath path, int w, int h, const BYTE* pRgb, DWORD* pYuv) {
  // Every output chroma sample covers a 2x2 block, so odd sizes are refused. For example, 641 x
  // 480 returns FALSE and writes nothing.
  if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0 || !pRgb || !pYuv || !IsRgbToYuvPathSupported(path)) return FALSE;
  // done is the number of columns the kernel converted in every block row. The scalar path returns
  // 0, so the loop below converts all of them; when done equals w, the loop is skipped.
  const int done = ConvertVectorColumns(path, w, h, pRgb, pYuv);
  if (done < w) {
    for (int row = 0; row < h; row += 2) ConvertRowsFrom(BlockRow(w, h, pRgb, pYuv, row), done, w);
  }
  return TRUE;
}

BOOL RgbToYuv420(int w, int h, const BYTE* pRgb, DWORD* pYuv) { return RgbToYuv420On(BestPath(), w, h, pRgb, pYuv); }

void BuildYuvToRgbTables() {
  for (int i = 0; i < 256; ++i) {
    // The coefficients are multiplied by 65536. 76309 / 65536 is about 1.164, which stretches Y's
    // range; Y of 16 gives 0. The chroma terms are centred on 128.
    g_YuvToRgbLuma[i] = 76309 * (i - 16);
    g_YuvToRgbRedV[i] = 104597 * (i - 128);
    g_YuvToRgbGreenV[i] = 53279 * (i - 128);
    g_YuvToRgbGreenU[i] = 25675 * (i - 128);
    g_YuvToRgbBlueU[i] = 132201 * (i - 128);
  }
  for (int i = 0; i < 1024; ++i) {
    // The clip table is read at value + offset, so sums below 0 become 0 and sums above 255 become
    // 255.
    const int value = i - YUV_TO_RGB_CLIP_OFFSET;
    g_YuvToRgbClip[i] = static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}

void Yuv420ToRgb24(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pRgb, int w, int h) {
  // Because of the offset, clip can be indexed with negative sums.
  const BYTE* const clip = g_YuvToRgbClip + YUV_TO_RGB_CLIP_OFFSET;
  for (int blockRow = 0; blockRow < h / 2; ++blockRow) {
    for (int block = 0; block < w / 2; ++block) {
      const int c = blockRow * (w / 2) + block;
      const LONG red = g_YuvToRgbRedV[pV[c]];
      // Green subtracts both chroma terms. The red, green and blue shares are computed once per
      // block and reused for its four pixels.
      const LONG green = -g_YuvToRgbGreenV[pV[c]] - g_YuvToRgbGreenU[pU[c]];
      const LONG blue = g_YuvToRgbBlueU[pU[c]];
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int pixel = (2 * blockRow + dy) * w + 2 * block + dx;
          const LONG luma = g_YuvToRgbLuma[pY[pixel]];
          BYTE* const out = pRgb + 3 * pixel;
          // The shift by 16 drops the 16.16 fraction. For example, Y = 16 with U = V = 128 makes
          // all three sums 0, giving black.
          out[0] = clip[(luma + red) >> 16];
          out[1] = clip[(luma + green) >> 16];
          out[2] = clip[(luma + blue) >> 16];
        }
      }
    }
  }
}
