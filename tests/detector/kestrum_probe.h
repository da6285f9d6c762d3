// A stand-in for the image-analysis library that records what the motion filter hands
// to the multi-region motion test and answers with scripted results. Built as
// libkestrum.so into a folder of its own, beside the test programs that use it.
#pragma once

#include <kestrum/kestrum.h>

#include <vector>

struct ProbeImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

struct ProbeCall {
  ProbeImage first;   // the image passed first (prev)
  ProbeImage second;  // the image passed second (cur)
  std::vector<MotionRegion> regions;
};

// What the test reports for one region: written to the filter's arrays on every call.
// found 0 leaves centre and target alone, as the real test does.
struct ProbeResult {
  uint8_t alarm = 0;
  uint8_t found = 0;
  Rect2d target{};
  Point2d centre{};
};

void ProbeReset();
std::vector<ProbeCall> ProbeCalls();
// Results for regions 0, 1, ...; regions past the list report nothing found.
void ProbeSetResults(std::vector<ProbeResult> results);
