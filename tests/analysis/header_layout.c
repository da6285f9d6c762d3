/* The public header as a C compiler sees it. */
#include "header_layout.h"

#include "kestrum/kestrum.h"

/* A variable of the header's function-pointer type makes the C compiler parse that typedef too. */
static NUVARO_Detect_Motion_Multiple_Fn bound_from_c;

void ReadLayoutFromC(size_t layout[kLayoutEntries]) {
  bound_from_c = 0;
  layout[0] = sizeof(Buf2d);
  layout[1] = offsetof(Buf2d, width);
  layout[2] = sizeof(Rect2d);
  layout[3] = sizeof(Point2d);
  layout[4] = sizeof(MotionRegion);
  layout[5] = offsetof(MotionRegion, diffThreshold);
  layout[6] = offsetof(MotionRegion, alarmMode);
  /* The entries must stay in the same order as the `fromCpp` array in the C++ layout test. */
  layout[7] = sizeof bound_from_c;
}
