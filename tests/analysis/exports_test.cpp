// What the built library offers its callers: exactly the eleven functions by name, a
// multi-region test that can be bound at run time, and one header for C and C++.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "header_layout.h"
#include "kestrum/kestrum.h"
#include "motion_scene.h"

namespace {

// Names of the dynamic symbols that the library defines, as nm lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  // The nm path and the library path are each put in single quotes so that a path with spaces
  // stays one shell word. `-D` reads the dynamic symbol table, and `--defined-only` drops the
  // symbols the library only imports.
  const std::string command = std::string("'") + KESTRUM_NM + "' -D --defined-only '" + library + "'";
  // `pclose` is the deleter, so the pipe is closed on every return, including the early one below.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_NE(pipe, nullptr) << command;
  std::set<std::string> names;
  // If `popen` fails, the EXPECT above records it and an empty set comes back, so the equality
  // check that follows fails too.
  if (pipe == nullptr) {
    return names;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string field, last;
    // The symbol name is the last whitespace-separated field of an nm line; a line such as
    // `0000000000001130 T NUVARO_Erode` yields `NUVARO_Erode`.
    while (fields >> field) {
      last = field;
    }
    // Everything from the first '@' is cut off, so a versioned name like "name@@V" counts the same
    // as "name". With no '@', `find` returns npos and the whole field is kept.
    names.insert(last.substr(0, last.find('@')));
  }
  return names;
}

TEST(Exports, ExactlyTheElevenFunctions) {
  const std::set<std::string> expected = {
      "NUVARO_Get_Center",
      "NUVARO_Get_Kestrum_Version",
      "NUVARO_Subtract_Image",
      "NUVARO_Get_Buf_Child2d",
      "NUVARO_Binarize",
      "NUVARO_Get_Alarm",
      "NUVARO_Find_Target",
      "NUVARO_Detect_Boundary",
      "NUVARO_Erode",
      "NUVARO_Detect_Motion",
      "NUVARO_Detect_Motion_Multiple",
  };
  // Set equality fails for a missing function and also for any extra exported symbol.
  EXPECT_EQ(DefinedDynamicSymbols(KESTRUM_LIBRARY), expected);
}

TEST(Exports, MultiRegionTestBindsByNameAtRunTime) {
  // RTLD_NOW resolves every symbol when the library opens, so an unresolved dependency fails here
  // rather than at the first call. RTLD_LOCAL keeps the library's symbols out of the global scope,
  // and `dlclose` runs when the test returns.
  std::unique_ptr<void, int (*)(void*)> library(dlopen(KESTRUM_LIBRARY, RTLD_NOW | RTLD_LOCAL), dlclose);
  ASSERT_NE(library, nullptr) << dlerror();
  // The function is reached only through `dlsym` and the header's pointer type, not through a
  // link-time import.
  const auto detect =
      reinterpret_cast<NUVARO_Detect_Motion_Multiple_Fn>(dlsym(library.get(), "NUVARO_Detect_Motion_Multiple"));
  ASSERT_NE(detect, nullptr);

  // One 4 x 4 block at (20, 15) changes. The first region holds it, while the second covers only
  // columns 40 to 63 and does not.
  MotionScene scene(64, 48, {{20, 15, 4, 4}});
  const Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();
  const MotionRegion regions[2] = {Region({0, 0, 64, 48}, MOTION_MODE_AREA), Region({40, 0, 24, 48}, MOTION_MODE_AREA)};
  // Outputs start at 9, so a slot the call never wrote cannot pass as 0 or 1.
  std::uint8_t alarms[2] = {9, 9}, found[2] = {9, 9};
  Point2d centres[2] = {};
  Rect2d targets[2] = {};
  // The return value equals the region count that was passed in.
  EXPECT_EQ(detect(&prev, &cur, 2, regions, alarms, centres, targets, found), 2);
  EXPECT_EQ(found[0], 1);
  EXPECT_EQ(alarms[0], 1);
  // The target starts at (21, 16), one pixel inside the block, because erosion strips the block's
  // outer ring.
  EXPECT_EQ(targets[0].x, 21);
  EXPECT_EQ(targets[0].y, 16);
  EXPECT_EQ(found[1], 0);
  EXPECT_EQ(alarms[1], 0);
}

TEST(Header, RecordsHaveTheSameLayoutInC) {
  size_t fromC[kLayoutEntries];
  ReadLayoutFromC(fromC);
  const size_t fromCpp[kLayoutEntries] = {sizeof(Buf2d),
                                          offsetof(Buf2d, width),
                                          sizeof(Rect2d),
                                          sizeof(Point2d),
                                          sizeof(MotionRegion),
                                          offsetof(MotionRegion, diffThreshold),
                                          offsetof(MotionRegion, alarmMode),
                                          sizeof(NUVARO_Detect_Motion_Multiple_Fn)};
  for (int i = 0; i < kLayoutEntries; ++i) {
    EXPECT_EQ(fromC[i], fromCpp[i]) << "entry " << i;
  }
  // Entry 4, `sizeof(MotionRegion)`, is pinned at 14 bytes, so a change of fields or padding shows
  // up even when the C and C++ compilers agree.
  EXPECT_EQ(fromC[4], 14u);
}

}  // namespace
