// Still images: the renderer's current picture written as a BMP file and read back,
// pictures of other depths from a stand-in renderer, and writes that fail.
#include "record_support.h"

#include <capture_graph_fixture.h>

#include <qlcom/com.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

namespace {

class CSnapshotGraph : public CTestCaptureGraph {
 public:
  // Points the base class's m_pWindowless at the given control, so a test can give the graph a
  // fixed picture without a running renderer; passing nullptr clears it again at the end of each
  // test.
  void UseWindowless(IVMRWindowlessControl* pWindowless) { m_pWindowless = pWindowless; }
};

// A renderer control that hands out one fixed packed bitmap.
class CFixedImage final : public IVMRWindowlessControl {
 public:
  explicit CFixedImage(std::vector<BYTE> dib) : m_dib(std::move(dib)) {}
  virtual ~CFixedImage() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Only IUnknown and IVMRWindowlessControl are answered; on refusal ppv is left untouched, and
    // on success the caller gets its own reference.
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IVMRWindowlessControl)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_cRef; }
  // The count starts at zero, so the first AddRef by whoever holds the control brings it to one,
  // and the matching Release deletes the object.
  ULONG Release() override {
    const ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
  }
  HRESULT GetNativeVideoSize(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetVideoPosition(const RECT*, const RECT*) override { return E_NOTIMPL; }
  HRESULT RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
  HRESULT SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
  HRESULT SetBorderColor(COLORREF) override { return E_NOTIMPL; }
  // Each call hands out a fresh CoTaskMemAlloc copy of the bitmap, which the caller frees with
  // CoTaskMemFree as it would a renderer's picture.
  HRESULT GetCurrentImage(BYTE** lpDib) override {
    *lpDib = static_cast<BYTE*>(CoTaskMemAlloc(m_dib.size()));
    std::memcpy(*lpDib, m_dib.data(), m_dib.size());
    return S_OK;
  }

 private:
  std::vector<BYTE> m_dib;
  ULONG m_cRef = 0;
};

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An unopenable file yields an empty vector, which FileHeaderOf below turns into a zeroed
  // header.
  return std::vector<BYTE>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

BITMAPFILEHEADER FileHeaderOf(const std::vector<BYTE>& file) {
  BITMAPFILEHEADER header{};
  // A file shorter than the header leaves every field zero, so the checks on it fail instead of
  // reading past the data.
  if (file.size() >= sizeof header) std::memcpy(&header, file.data(), sizeof header);
  return header;
}

// A packed bitmap of the depth and size with a distinct byte at each place, its
// colour table included; the header's image size and colour count as given.
std::vector<BYTE> MakeDib(WORD bitCount, LONG width, LONG height, DWORD sizeImage, DWORD clrUsed, size_t tableEntries,
                          size_t pixelBytes) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biSizeImage = sizeImage;
  header.biClrUsed = clrUsed;
  std::vector<BYTE> dib(sizeof header + 4 * tableEntries + pixelBytes);
  std::memcpy(dib.data(), &header, sizeof header);
  // Only the colour table and pixels get the pattern and the header keeps its fields, so a copy
  // shifted by any offset no longer matches.
  for (size_t i = sizeof header; i < dib.size(); ++i) dib[i] = BYTE(i * 7 + 3);
  return dib;
}

class SnapshotTest : public CaptureGraphFixture {
 protected:
  CSnapshotGraph* Graph() { return static_cast<CSnapshotGraph*>(m_graph.get()); }
  void MakeSnapshotGraph(const char* cameras) {
    m_cameras = std::make_unique<CTestCameras>(cameras);
    m_graph = std::make_unique<CSnapshotGraph>();
  }

  ScratchFolder m_folder;
};

TEST_F(SnapshotTest, NoPictureBeforeAnyGraphWritesNothing) {
  MakeSnapshotGraph("Desk Camera");
  // Before Start no graph is built, so there is no current picture to save and no file may appear.
  EXPECT_FALSE(m_graph->SaveSnapshotBmp(m_folder.Path().c_str(), "none.bmp"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "none.bmp"));
}

TEST_F(SnapshotTest, PictureShownIsWrittenWithItsHeaderAndPixels) {
  MakeSnapshotGraph("Still Camera:speed=0,noise=0");
  ASSERT_EQ(Start("Still Camera", 320), S_OK);
  BYTE* pDib = nullptr;
  // The pDib test stops later polls from overwriting, and leaking, a picture already fetched.
  ASSERT_TRUE(PumpUntil([&] { return pDib != nullptr || SUCCEEDED(m_graph->Windowless()->GetCurrentImage(&pDib)); }));
  const auto* pShown = reinterpret_cast<const BITMAPINFOHEADER*>(pDib);
  // A 32-bit picture has no colour table, so header plus biSizeImage is the whole packed bitmap.
  const std::vector<BYTE> shown(pDib, pDib + pShown->biSize + pShown->biSizeImage);
  CoTaskMemFree(pDib);

  // The folder is joined to the name as it stands.
  ASSERT_TRUE(m_graph->SaveSnapshotBmp(m_folder.Path().c_str(), "20090305142509.bmp"));
  const std::vector<BYTE> file = ReadFile(m_folder / "20090305142509.bmp");
  const BITMAPFILEHEADER header = FileHeaderOf(file);
  EXPECT_EQ(DWORD(header.bfType), 0x4D42);
  EXPECT_EQ(DWORD(header.bfOffBits), 54u);
  // 14-byte file header and 40-byte info header give 54; 320 × 240 pixels at 4 bytes add 307200.
  EXPECT_EQ(DWORD(header.bfSize), 54u + 320 * 240 * 4);
  EXPECT_EQ(DWORD(header.bfReserved1), 0);
  EXPECT_EQ(DWORD(header.bfReserved2), 0);
  ASSERT_EQ(file.size(), size_t(header.bfSize));
  BITMAPINFOHEADER info{};
  // The info header starts right after the 14-byte BITMAPFILEHEADER.
  std::memcpy(&info, file.data() + 14, sizeof info);
  EXPECT_EQ(info.biWidth, 320);
  EXPECT_EQ(info.biHeight, 240);
  EXPECT_EQ(info.biBitCount, 32);
  // The still scene does not change: the file holds the picture shown, byte for byte.
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), file.begin() + 14));
}

TEST_F(SnapshotTest, HeaderSizesFollowTheColourTableAndAnOpenImageSize) {
  MakeSnapshotGraph("Desk Camera");
  const struct {
    const char* name;
    std::vector<BYTE> dib;
    DWORD offBits;
    DWORD size;
  } cases[] = {
      {"32-bit", MakeDib(32, 4, 3, 48, 0, 0, 48), 54, 54 + 48},
      {"8-bit, colours counted", MakeDib(8, 4, 2, 8, 0, 256, 8), 1078, 1078 + 8},
      {"8-bit, 16 colours used", MakeDib(8, 4, 2, 8, 16, 16, 8), 118, 118 + 8},
      {"4-bit", MakeDib(4, 8, 2, 8, 0, 16, 8), 118, 118 + 8},
      {"24-bit, size left open", MakeDib(24, 5, 3, 0, 0, 0, 48), 54, 54 + 48},  // rows of 16 bytes
      {"1-bit, size left open", MakeDib(1, 33, 2, 0, 0, 2, 16), 62, 62 + 16},   // rows of 8 bytes
  };
  // Offsets traced: 8-bit with biClrUsed 0 means 256 entries, 54 + 1024 = 1078; 16 used gives 54 +
  // 64 = 118; 24-bit width 5 is 15 bytes rounded to 16 per row, times 3 rows = 48; 1-bit width 33
  // is 5 bytes rounded to 8, times 2 = 16, with a two-entry table at 62.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Graph()->UseWindowless(new CFixedImage(c.dib));
    ASSERT_TRUE(m_graph->SaveSnapshotBmp(m_folder.Path().c_str(), "shot.bmp"));
    const std::vector<BYTE> file = ReadFile(m_folder / "shot.bmp");
    const BITMAPFILEHEADER header = FileHeaderOf(file);
    EXPECT_EQ(DWORD(header.bfOffBits), c.offBits);
    EXPECT_EQ(DWORD(header.bfSize), c.size);
    ASSERT_EQ(file.size(), size_t(c.size));
    // Everything after the file header is the bitmap as handed out, colour table included.
    EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), c.dib.begin()));
  }
  Graph()->UseWindowless(nullptr);
}

TEST_F(SnapshotTest, AWriteThatFailsLeavesNoFileAndReportsFailure) {
  MakeSnapshotGraph("Desk Camera");
  Graph()->UseWindowless(new CFixedImage(MakeDib(32, 320, 240, 320 * 240 * 4, 0, 0, 320 * 240 * 4)));
  // The folder does not exist, so opening the file fails before anything is written.
  EXPECT_FALSE(m_graph->SaveSnapshotBmp((m_folder / "missing/").c_str(), "shot.bmp"));

  // The disk is full after 64 KiB.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  // 64 KiB is far below the 307254 bytes this picture needs, so the write runs out partway.
  limit.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const BOOL written = m_graph->SaveSnapshotBmp(m_folder.Path().c_str(), "full.bmp");
  // The limit and handler are restored before any check so a failure here cannot disturb the
  // writes that follow.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  // A write cut short must not leave a partial file behind.
  EXPECT_FALSE(std::filesystem::exists(m_folder / "full.bmp"));
  Graph()->UseWindowless(nullptr);

  // The same picture where there is room.
  Graph()->UseWindowless(new CFixedImage(MakeDib(32, 320, 240, 320 * 240 * 4, 0, 0, 320 * 240 * 4)));
  // Reusing the name shows the failed attempt left nothing in the way.
  EXPECT_TRUE(m_graph->SaveSnapshotBmp(m_folder.Path().c_str(), "full.bmp"));
  EXPECT_EQ(std::filesystem::file_size(m_folder / "full.bmp"), 54u + 320 * 240 * 4);
  Graph()->UseWindowless(nullptr);
}

}  // namespace
