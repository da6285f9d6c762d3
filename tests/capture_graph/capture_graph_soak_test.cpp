// A thousand rebuilds of the running live graph, cycling cameras (two of them sharing a
// name) and capture sizes, leave the process with the open files, threads and heap it
// had after the first ones.
#include "capture_graph_fixture.h"

#include <qlmedia/video_types.h>

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr int kWarmUpRebuilds = 50;
constexpr int kRebuilds = 1000;
// A filter, frame buffer or detector left behind by each rebuild would pass this.
constexpr long kHeapGrowthLimit = 1 << 20;

struct ProcessFigures {
  int openFiles;
  int threads;
  long heapInUse;  // bytes handed out by the allocator
  long residentKb;
};

int OpenFiles() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count - 1;  // the listing's own
}

long StatusField(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

ProcessFigures Measure() {
  // Large blocks live in mappings of their own or in the arenas, as the allocator's
  // thresholds move: both count.
  const struct mallinfo2 heap = mallinfo2();
  return ProcessFigures{OpenFiles(), int(StatusField("Threads")), long(heap.uordblks + heap.hblkhd),
                        StatusField("VmRSS")};
}

class CaptureGraphSoakTest : public CaptureGraphFixture {
 protected:
  void Rebuild(int n) {
    static const char* const cameras[] = {"Twin", "Desk Camera"};
    static const int sizes[] = {640, 352, 176, 320};
    ASSERT_EQ(Start(cameras[n % 2], sizes[n % 4]), S_OK) << "rebuild " << n;
    PumpWaitingMessages();
  }
  // A few 640 x 480 frames shown: the renderer, kept from graph to graph, then holds
  // both its frame buffers at their largest, whatever sizes came before.
  void Settle() {
    ASSERT_EQ(Start("Desk Camera", 640), S_OK);
    ASSERT_TRUE(WaitForFrames(5, DibRowBytes(640) * 480));
  }
};

TEST_F(CaptureGraphSoakTest, ThousandRebuildsLeaveNoFilesThreadsOrMemoryBehind) {
  MakeGraph("Twin;Twin:formats=640x480/YUY2+352x288+176x144+320x240;Desk Camera");
  for (int n = 0; n < kWarmUpRebuilds; ++n) ASSERT_NO_FATAL_FAILURE(Rebuild(n));
  ASSERT_NO_FATAL_FAILURE(Settle());
  const ProcessFigures before = Measure();

  for (int n = 0; n < kRebuilds; ++n) {
    ASSERT_NO_FATAL_FAILURE(Rebuild(kWarmUpRebuilds + n));
    if (n % 100 == 99) {
      ASSERT_TRUE(WaitForFrames(1, DibRowBytes(m_graph->GetCaptureWidth()) * m_graph->GetCaptureHeight()))
          << "streaming after rebuild " << n;
    }
  }
  ASSERT_NO_FATAL_FAILURE(Settle());
  const ProcessFigures after = Measure();

  std::ostringstream figures;
  figures << "after " << kWarmUpRebuilds << " rebuilds and " << kRebuilds << " more: open files " << before.openFiles
          << " -> " << after.openFiles << ", threads " << before.threads << " -> " << after.threads << ", heap in use "
          << before.heapInUse << " -> " << after.heapInUse << " bytes, resident " << before.residentKb << " -> "
          << after.residentKb << " kB";
  std::cout << figures.str() << std::endl;
  RecordProperty("figures", figures.str());

  EXPECT_EQ(after.openFiles, before.openFiles);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_LT(after.heapInUse - before.heapInUse, kHeapGrowthLimit);
}

}  // namespace
