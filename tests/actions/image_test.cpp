// The imaging kit's stand-in: BMP files of every layout the reader takes, damaged and
// foreign ones refused, JPEG files at quality 90 with the bitmap's density; and the free
// space of a folder's file system.
#include "bmp_support.h"
#include "jpeg_support.h"

#include <qlcodec/ximage.h>
#include <qlwin/disk_space.h>
#include <qlwin/error.h>
#include <record_support.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Builds a colour table of count entries whose blue, green and red bytes follow different
// formulas, so neighbouring indices get different colours; the BYTE casts wrap large values modulo
// 256. For example, i = 2 gives blue 6, green 253 and red 22.
std::vector<RGBQUAD> Greys(size_t count) {
  std::vector<RGBQUAD> table;
  for (size_t i = 0; i < count; ++i) table.push_back({BYTE(i * 3), BYTE(255 - i), BYTE(i * 11), 0});
  return table;
}

// The picture MakeBmp draws, as top-down blue, green, red rows.
std::vector<BYTE> Expected(const BmpLayout& layout) {
  // A negative height marks a top-down file, but the expected picture is always listed top-down,
  // so only the magnitude sets the row count.
  const LONG height = layout.height < 0 ? -layout.height : layout.height;
  std::vector<BYTE> bgr(size_t(layout.width) * size_t(height) * 3);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < layout.width; ++x) {
      // Pixel (x, y) starts at (y * width + x) * 3; with width 13, pixel (2, 1) starts at byte 45.
      BYTE* out = bgr.data() + (size_t(y) * size_t(layout.width) + size_t(x)) * 3;
      // At 24 and 32 bits the colour comes straight from SamplePixel; only the palette depths look
      // it up in the table.
      if (layout.bits >= 24) {
        SamplePixel(x, y, out);
        continue;
      }
      // The palette index cycles as (x + y) modulo the table size. With the 9-entry table, pixel
      // (4, 6) takes entry 10 % 9 = 1, so a short table is still fully exercised.
      const RGBQUAD& entry = layout.table[unsigned(x + y) % unsigned(layout.table.size())];
      out[0] = entry.rgbBlue;
      out[1] = entry.rgbGreen;
      out[2] = entry.rgbRed;
    }
  return bgr;
}

// Pairs a layout with the name printed when one of its checks fails, so a failure inside the loop
// shows which layout broke.
struct LayoutCase {
  const char* name;
  BmpLayout layout;
};

// Widths 13 and 19 give rows that are not a multiple of four bytes (39 bytes at 24 bits, 3 bytes
// at 1 bit), so the reader must skip row padding. The 9-entry table checks that a table shorter
// than the depth allows is accepted.
const LayoutCase kLayouts[] = {
    {"32 bits as the renderer gives them", {64, 48, 32, {}}},
    {"24 bits, rows padded", {13, 7, 24, {}}},
    {"24 bits top-down", {13, -7, 24, {}}},
    {"8 bits, full table", {17, 5, 8, Greys(256)}},
    {"8 bits, short table", {17, 5, 8, Greys(9)}},
    {"4 bits", {9, 4, 4, Greys(16)}},
    {"1 bit", {19, 3, 1, Greys(2)}},
    {"one pixel", {1, 1, 24, {}}},
};

// Each layout is decoded from memory, then the width, the height (always positive, even for a
// top-down file) and every pixel are compared with Expected.
TEST(BmpReadTest, EveryLayoutReadsToTheSamePicture) {
  for (const LayoutCase& c : kLayouts) {
    const std::vector<BYTE> file = MakeBmp(c.layout);
    CxImage image;
    ASSERT_TRUE(image.Decode(file.data(), file.size(), CXIMAGE_FORMAT_BMP)) << c.name;
    EXPECT_EQ(image.GetWidth(), c.layout.width) << c.name;
    EXPECT_EQ(image.GetHeight(), std::abs(c.layout.height)) << c.name;
    EXPECT_EQ(image.GetBgr(), Expected(c.layout)) << c.name;
  }
}

// Each case damages a good 24-bit file of 5 x 4 pixels in one way.
struct DamageCase {
  // Printed with any failing check so the case can be told apart within the loop.
  const char* name;
  // Changes the good file in place; each case gets a fresh copy, so damages never add up.
  void (*damage)(std::vector<BYTE>&);
};

// The info header follows the 14-byte file header, so it is not aligned: fields are
// copied, never referenced in place.
template <class T>
void Patch(std::vector<BYTE>& file, size_t offset, T value) {
  // Writes exactly sizeof(T) bytes, so the type the caller passes sets how much of the field
  // changes; WORD(16) rewrites only the two bytes of biBitCount.
  std::memcpy(file.data() + offset, &value, sizeof value);
}
// Turns an info-header field into a position in the whole file. biBitCount sits 14 bytes into the
// 40-byte info header, so INFO_FIELD(biBitCount) is 14 + 14 = 28.
#define INFO_FIELD(field) (sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, field))

// Cutting the file to 40 bytes leaves the 14-byte file header and only 26 bytes of the info
// header. INT32_MIN is the one height whose magnitude does not fit in a LONG. The 0xFFFFFFF0
// values wrap a 32-bit sum when added to a small offset. A count of 257 is one more than 8 bits
// can index.
const DamageCase kDamages[] = {
    {"not BM", [](std::vector<BYTE>& f) { f[0] = 'P'; }},
    {"cut inside the header", [](std::vector<BYTE>& f) { f.resize(40); }},
    {"last pixel row cut short", [](std::vector<BYTE>& f) { f.pop_back(); }},
    {"run-length compressed", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biCompression), DWORD(1)); }},
    {"16 bits a pixel", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biBitCount), WORD(16)); }},
    {"no width", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biWidth), LONG(0)); }},
    {"negative width", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biWidth), LONG(-5)); }},
    {"no height", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biHeight), LONG(0)); }},
    {"lowest height", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biHeight), LONG(INT32_MIN)); }},
    {"huge width", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biWidth), LONG(0x7FFFFFFF)); }},
    {"header size too small", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biSize), DWORD(12)); }},
    {"header size past the end", [](std::vector<BYTE>& f) { Patch(f, INFO_FIELD(biSize), DWORD(0xFFFFFFF0)); }},
    {"pixels past the end",
     [](std::vector<BYTE>& f) { Patch(f, offsetof(BITMAPFILEHEADER, bfOffBits), DWORD(0xFFFFFFF0)); }},
    {"pixels start late", [](std::vector<BYTE>& f) { Patch(f, offsetof(BITMAPFILEHEADER, bfOffBits), DWORD(60)); }},
    {"8 bits with a table past the end",
     [](std::vector<BYTE>& f) {
       // Raising the depth to 8 makes the reader expect a colour table, and 200 entries of 4 bytes
       // each need far more room than this small file has.
       Patch(f, INFO_FIELD(biBitCount), WORD(8));
       Patch(f, INFO_FIELD(biClrUsed), DWORD(200));
     }},
    {"8 bits with more colours than it can index",
     [](std::vector<BYTE>& f) {
       Patch(f, INFO_FIELD(biBitCount), WORD(8));
       Patch(f, INFO_FIELD(biClrUsed), DWORD(257));
     }},
};

// A refused file must also leave the image empty and invalid, so a failed decode can never leave
// half a picture behind.
TEST(BmpReadTest, DamagedOrForeignFilesAreRefused) {
  for (const DamageCase& c : kDamages) {
    std::vector<BYTE> file = MakeBmp({5, 4, 24, {}});
    c.damage(file);
    CxImage image;
    EXPECT_FALSE(image.Decode(file.data(), file.size(), CXIMAGE_FORMAT_BMP)) << c.name;
    EXPECT_FALSE(image.IsValid()) << c.name;
    EXPECT_TRUE(image.GetBgr().empty()) << c.name;
  }
}

// The bytes are a valid BMP, so these refusals show that the reader goes by the type it is asked
// for and does not detect the type when given 0.
TEST(BmpReadTest, OnlyTheBmpTypeIsRead) {
  const std::vector<BYTE> file = MakeBmp({5, 4, 24, {}});
  CxImage image;
  EXPECT_FALSE(image.Decode(file.data(), file.size(), CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(image.Decode(file.data(), file.size(), 0));
}

class ImageFileTest : public ::testing::Test {
 protected:
  // Returns the full path so a test can pass it straight to Load.
  std::string Write(const std::string& name, const std::vector<BYTE>& data) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it
    // before the path is returned and read.
    std::ofstream(m_folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return m_folder / name;
  }
  ScratchFolder m_folder;
};

// The BMP goes through Load and Save like a real file, and the result is read back with libjpeg
// alone, so the checks do not depend on the codec under test.
TEST_F(ImageFileTest, ABmpFileBecomesABaselineJpegOfQuality90WithItsDensity) {
  // 2835 pixels a metre are 72 dots an inch.
  const BmpLayout layout{704, 576, 32, {}, 2835};
  CxImage image;
  ASSERT_TRUE(image.Load(Write("still.bmp", MakeBmp(layout)).c_str(), CXIMAGE_FORMAT_BMP));
  ASSERT_TRUE(image.Save((m_folder / "still.jpg").c_str(), CXIMAGE_FORMAT_JPG));

  const JpegFileInfo jpeg = ReadJpegFile(m_folder / "still.jpg");
  ASSERT_TRUE(jpeg.bRead);
  EXPECT_EQ(jpeg.width, 704);
  EXPECT_EQ(jpeg.height, 576);
  // A progressive JPEG would fail here; the file must be baseline.
  EXPECT_FALSE(jpeg.bProgressive);
  std::vector<unsigned> luma, chroma;
  // Both quantisation tables must equal the ones libjpeg makes at quality 90.
  QualityTables(90, &luma, &chroma);
  EXPECT_EQ(jpeg.lumaTable, luma);
  EXPECT_EQ(jpeg.chromaTable, chroma);
  // Comparing with the tables of libjpeg's default quality 75 as well shows that the check can
  // tell qualities apart.
  QualityTables(75, &luma, &chroma);
  EXPECT_NE(jpeg.lumaTable, luma);
  // In JFIF, density unit 1 means dots per inch.
  EXPECT_EQ(jpeg.densityUnit, 1);
  EXPECT_EQ(jpeg.xDensity, 72);
  EXPECT_EQ(jpeg.yDensity, 72);

  // The picture survives the coding: its mean error is a fraction of that against the
  // same picture upside down or with red and blue swapped.
  const std::vector<BYTE> expected = Expected(layout);
  ASSERT_EQ(jpeg.bgr.size(), expected.size());
  // Every row of the expected picture holds width * 3 bytes, which is 2112 bytes here.
  const size_t rowBytes = size_t(layout.width) * 3;
  double error = 0, flippedError = 0, swappedError = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const size_t row = i / rowBytes, column = i % rowBytes;
    // Row r is paired with row height - 1 - r, so row 0 is compared with row 575.
    const size_t flipped = (size_t(layout.height) - 1 - row) * rowBytes + column;
    // Swaps the first and third byte of each pixel and leaves the middle one. Index 6 maps to 8
    // and index 7 stays 7.
    const size_t swapped = i - i % 3 + (2 - i % 3);
    error += std::abs(int(jpeg.bgr[i]) - int(expected[i]));
    flippedError += std::abs(int(jpeg.bgr[i]) - int(expected[flipped]));
    swappedError += std::abs(int(jpeg.bgr[i]) - int(expected[swapped]));
  }
  // The mean absolute difference per byte must stay under 10 out of 255.
  EXPECT_LT(error / double(expected.size()), 10.0);
  // Requiring the flipped and swapped errors to be more than four times larger proves the row
  // order and channel order are right, not merely close.
  EXPECT_GT(flippedError, 4 * error);
  EXPECT_GT(swappedError, 4 * error);
}

// The bitmap is built without a resolution, and the JPEG must then say unit 0 (aspect ratio only)
// with density 1, which means square pixels.
TEST_F(ImageFileTest, ABitmapWithoutResolutionKeepsTheDefaultAspect) {
  CxImage image;
  ASSERT_TRUE(image.Load(Write("plain.bmp", MakeBmp({16, 16, 24, {}})).c_str(), CXIMAGE_FORMAT_BMP));
  ASSERT_TRUE(image.Save((m_folder / "plain.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  const JpegFileInfo jpeg = ReadJpegFile(m_folder / "plain.jpg");
  ASSERT_TRUE(jpeg.bRead);
  EXPECT_EQ(jpeg.densityUnit, 0);
  EXPECT_EQ(jpeg.xDensity, 1);
}

// Every '/' of the folder is turned into '\\', so Load and Save must accept backslash paths. The
// concatenation relies on Path() ending in a separator.
TEST_F(ImageFileTest, PathsWrittenWithBackslashesAreFound) {
  Write("b.bmp", MakeBmp({8, 8, 24, {}}));
  std::string windowsFolder = m_folder.Path();
  for (char& c : windowsFolder)
    if (c == '/') c = '\\';
  CxImage image;
  ASSERT_TRUE(image.Load((windowsFolder + "b.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  ASSERT_TRUE(image.Save((windowsFolder + "b.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  EXPECT_TRUE(fs::exists(m_folder / "b.jpg"));
}

// "BM" followed by three bytes is a header cut short. For both the missing and the broken file,
// the Save after a failed Load must fail and create no file.
TEST_F(ImageFileTest, AMissingOrBrokenBmpWritesNoJpeg) {
  Write("broken.bmp", {'B', 'M', 1, 2, 3});
  for (const char* name : {"missing.bmp", "broken.bmp"}) {
    CxImage image;
    EXPECT_FALSE(image.Load((m_folder / name).c_str(), CXIMAGE_FORMAT_BMP)) << name;
    EXPECT_FALSE(image.Save((m_folder / "out.jpg").c_str(), CXIMAGE_FORMAT_JPG)) << name;
    EXPECT_FALSE(fs::exists(m_folder / "out.jpg")) << name;
  }
}

// Saving into a folder that does not exist must fail. Saving with the BMP type is also expected to
// fail and to leave no file behind.
TEST_F(ImageFileTest, ASaveThatCannotBeWrittenLeavesNothing) {
  CxImage image;
  ASSERT_TRUE(image.Load(Write("a.bmp", MakeBmp({8, 8, 24, {}})).c_str(), CXIMAGE_FORMAT_BMP));
  EXPECT_FALSE(image.Save((m_folder / "no such folder/a.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(image.Save((m_folder / "a.bmp2").c_str(), CXIMAGE_FORMAT_BMP));
  EXPECT_FALSE(fs::exists(m_folder / "a.bmp2"));
}

// EXPECT_EXIT runs the block in a child process, so the size limit and the ignored signal never
// reach other tests. Because SIGXFSZ is ignored, a write past 4096 bytes fails with an error
// instead of killing the child. The child exits 0 only when Save reports failure and has removed
// its partial file.
TEST_F(ImageFileTest, AWriteThatFailsPartWayLeavesNoPartialFile) {
  CxImage image;
  ASSERT_TRUE(image.Load(Write("big.bmp", MakeBmp({704, 576, 24, {}})).c_str(), CXIMAGE_FORMAT_BMP));
  const std::string jpg = m_folder / "big.jpg";
  // A file-size limit below the picture's size makes the writes fail part-way.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = image.Save(jpg.c_str(), CXIMAGE_FORMAT_JPG);
        std::exit(!saved && !fs::exists(jpg) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Checked again in the parent, because the file system is shared with the child.
  EXPECT_FALSE(fs::exists(jpg));
}

// GetDiskFreeSpaceEx is compared with statvfs. The space available to the user is f_bavail blocks
// of f_frsize bytes; the total must match exactly.
TEST(DiskSpaceTest, TheFreeSpaceIsWhatTheFileSystemGivesTheUser) {
  ScratchFolder folder;
  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceEx(folder.Path().c_str(), &available, &total, &free));
  struct statvfs stats {};
  ASSERT_EQ(statvfs(folder.Path().c_str(), &stats), 0);
  // Other processes write meanwhile: the same order of size, not the same byte.
  const double expected = double(stats.f_bavail) * double(stats.f_frsize);
  // The tolerance is 5% plus 64 MiB; with 10 GiB available that allows 576 MiB either way.
  EXPECT_NEAR(double(available.QuadPart), expected, expected * 0.05 + 64.0 * 1024 * 1024);
  EXPECT_EQ(total.QuadPart, ULONGLONG(stats.f_blocks) * stats.f_frsize);
  // The free figure may include space the user cannot use, so it is never below the available one.
  EXPECT_GE(free.QuadPart, available.QuadPart);
  // Every output pointer is optional; the call must still succeed when all three are null.
  EXPECT_TRUE(GetDiskFreeSpaceEx(folder.Path().c_str(), nullptr, nullptr, nullptr));
}

// A failed query must set ERROR_PATH_NOT_FOUND and leave the output untouched; the preset 12345
// shows nothing was written.
TEST(DiskSpaceTest, AFolderThatCannotBeQueriedFails) {
  ScratchFolder folder;
  ULARGE_INTEGER available{12345};
  // Cleared first so that an error code left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(GetDiskFreeSpaceEx((folder / "missing").c_str(), &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(available.QuadPart, 12345u);
  // Empty and null paths must fail as well.
  EXPECT_FALSE(GetDiskFreeSpaceEx("", &available, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceEx(nullptr, &available, nullptr, nullptr));
}

}  // namespace
