/*
 * Records each multi-region motion call under one mutex, copying both grey images and the region
 * array, and answers every region from the scripted results. ProbeReset clears the record and the
 * script together. ProbeCalls hands back a copy taken under the lock, so a test can read it while
 * the filter keeps calling.
 */
#include "kestrum_probe.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<ProbeCall> g_calls;
std::vector<ProbeResult> g_results;

ProbeImage Copy(const Buf2d* image) {
  ProbeImage copy;
  copy.width = image->width;
  copy.height = image->height;
  if (image->width > 0 && image->height > 0) {
    // Copies one byte per pixel, width * height bytes in all; a zero or negative side leaves
    // pixels empty.
    copy.pixels.assign(image->data, image->data + size_t(image->width) * size_t(image->height));
  }
  return copy;
}

}  // namespace

void ProbeReset() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.clear();
  g_results.clear();
}

std::vector<ProbeCall> ProbeCalls() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_calls;
}

void ProbeSetResults(std::vector<ProbeResult> results) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_results = std::move(results);
}

extern "C" KESTRUM_API int NUVARO_Detect_Motion_Multiple(const Buf2d* prev, const Buf2d* cur, int16_t count,
                                                         const MotionRegion* regions, uint8_t* alarms, Point2d* centres,
                                                         Rect2d* targets, uint8_t* found) {
  std::lock_guard<std::mutex> lock(g_lock);
  ProbeCall call;
  call.first = Copy(prev);
  call.second = Copy(cur);
  // A negative count records no regions, and the loop below then runs zero times.
  call.regions.assign(regions, regions + (count > 0 ? count : 0));
  g_calls.push_back(std::move(call));
  for (int i = 0; i < count; ++i) {
    const ProbeResult result = size_t(i) < g_results.size() ? g_results[size_t(i)] : ProbeResult{};
    alarms[i] = result.alarm;
    found[i] = result.found;
    if (result.found) {
      targets[i] = result.target;
      centres[i] = result.centre;
    }
  }
  return count;
}
