// The alarm actions' costs on the user-interface thread: one snapshot (the renderer's
// 32-bit picture written as a BMP file, read back and written as a JPEG file of quality
// 90, the BMP removed) at 640 x 480 and 704 x 576; and the newest snapshots picked from a
// folder of 10,000 stamped files (goal: under 50 ms), beside the bubble sort the
// algorithm describes, which gives the same order.
#include <monitor_dlg.h>

#include <qlafx/cfilefind.h>
#include <qlcodec/ximage.h>
#include <qlwin/bitmap.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-actions-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// A camera-like picture as the renderer hands it out: header, then 32-bit rows bottom-up.
std::vector<BYTE> RendererPicture(LONG width, LONG height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = DWORD(width * height * 4);
  std::vector<BYTE> dib(sizeof header + header.biSizeImage);
  std::memcpy(dib.data(), &header, sizeof header);
  std::mt19937 noise(1);
  BYTE* pixel = dib.data() + sizeof header;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x, pixel += 4) {
      const int grain = int(noise() % 9) - 4;
      pixel[0] = BYTE(std::clamp(0x80 + x / 8 + grain, 0, 255));
      pixel[1] = BYTE(std::clamp(0x60 + y / 6 + grain, 0, 255));
      pixel[2] = BYTE(std::clamp(0x40 + (x + y) / 10 + grain, 0, 255));
    }
  return dib;
}

void BM_Snapshot(benchmark::State& state) {
  const LONG width = LONG(state.range(0));
  const LONG height = LONG(state.range(1));
  const std::vector<BYTE> dib = RendererPicture(width, height);
  Folder folder;
  const std::string bmp = (folder.Path() / "20090305142509.bmp").string();
  const std::string jpg = (folder.Path() / "20090305142509.jpg").string();
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  fileHeader.bfSize = DWORD(sizeof fileHeader + dib.size());
  fileHeader.bfOffBits = DWORD(sizeof fileHeader + sizeof(BITMAPINFOHEADER));
  for (auto _ : state) {
    std::FILE* file = std::fopen(bmp.c_str(), "wb");
    std::fwrite(&fileHeader, sizeof fileHeader, 1, file);
    std::fwrite(dib.data(), 1, dib.size(), file);
    std::fclose(file);
    CxImage image;
    image.Load(bmp.c_str(), CXIMAGE_FORMAT_BMP);
    if (!image.Save(jpg.c_str(), CXIMAGE_FORMAT_JPG)) state.SkipWithError("no JPEG written");
    std::remove(bmp.c_str());
  }
  state.counters["jpeg_bytes"] = double(fs::file_size(jpg));
}
BENCHMARK(BM_Snapshot)->Args({640, 480})->Args({704, 576})->Unit(benchmark::kMillisecond);

// A snapshot folder of n stamped files, a day's worth of seconds apart in no order.
void FillSnapshots(const fs::path& folder, int n) {
  fs::create_directories(folder);
  std::mt19937 random(3);
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "2009%02u%02u%02u%02u%02u.jpg", unsigned(1 + random() % 12),
                  unsigned(1 + random() % 28), unsigned(random() % 24), unsigned(random() % 60),
                  unsigned(random() % 60));
    std::ofstream(folder / name) << i;
  }
}

void BM_NewestSnapshots(benchmark::State& state) {
  Folder workDir;
  FillSnapshots(workDir.Path() / "SnapShot", int(state.range(0)));
  CMonitorDlg dlg;
  dlg.m_strWorkDir = workDir.Path().c_str();
  dlg.m_nAlarmAttach = 5;
  for (auto _ : state) {
    if (!dlg.ListNewestSnapshots()) state.SkipWithError("no snapshots found");
    benchmark::DoNotOptimize(dlg.m_arrAttachments.GetSize());
  }
}
BENCHMARK(BM_NewestSnapshots)->Arg(10000)->Unit(benchmark::kMillisecond);

// The folder's listing alone, as the class library's file finder makes it.
void BM_ListSnapshotFolder(benchmark::State& state) {
  Folder workDir;
  FillSnapshots(workDir.Path() / "SnapShot", int(state.range(0)));
  const std::string pattern = (workDir.Path() / "SnapShot" / "*.jpg").string();
  for (auto _ : state) {
    CFileFind finder;
    int found = 0;
    for (BOOL bMore = finder.FindFile(pattern.c_str()); bMore; ++found) bMore = finder.FindNextFile();
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ListSnapshotFolder)->Arg(10000)->Unit(benchmark::kMillisecond);

std::vector<CString> StampPaths(int n) {
  std::vector<CString> paths;
  std::mt19937 random(5);
  for (int i = 0; i < n; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/srv/quorbel/SnapShot/2009%010u.jpg", unsigned(random() % 1000000000u));
    paths.emplace_back(name);
  }
  return paths;
}

// The sort alone: the bubble sort of the algorithm as written, and a stable sort with the
// same comparison, which gives the same order.
void BM_BubbleSort(benchmark::State& state) {
  const std::vector<CString> input = StampPaths(int(state.range(0)));
  for (auto _ : state) {
    std::vector<CString> paths = input;
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (size_t i = 0; i + 1 < paths.size(); ++i)
        if (paths[i].CompareNoCase(paths[i + 1]) > 0) {
          std::swap(paths[i], paths[i + 1]);
          swapped = true;
        }
    }
    benchmark::DoNotOptimize(paths.data());
  }
}
BENCHMARK(BM_BubbleSort)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_StableSort(benchmark::State& state) {
  const std::vector<CString> input = StampPaths(int(state.range(0)));
  for (auto _ : state) {
    std::vector<CString> paths = input;
    std::stable_sort(paths.begin(), paths.end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    benchmark::DoNotOptimize(paths.data());
  }
}
BENCHMARK(BM_StableSort)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
