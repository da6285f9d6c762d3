// The library's behaviour written out plainly, one pixel and one step at a time, as
// the yardstick for the library's fused and vectorised code.
#pragma once

#include <cstdint>

#include "kestrum/kestrum.h"

namespace scalar_reference {

std::int32_t Subtract(const Buf2d& a, const Buf2d& b, Buf2d* out);
void Crop(const Buf2d& source, Rect2d rect, Buf2d* child);
std::int32_t Binarize(const Buf2d& source, Buf2d* target, int mode, int first, int second);
void GetAlarm(const Buf2d& image, int mode, int first, int second, std::uint8_t* alarm);
void FindTarget(const Buf2d& image, Rect2d* box, std::uint8_t* found);
void DetectBoundary(const Buf2d& image, Rect2d box, std::uint8_t* touches);
void Erode(const Buf2d& source, Buf2d* target);
void DetectMotion(const Buf2d& prev, const Buf2d& cur, Buf2d* work, std::int16_t diffThreshold,
                  std::int16_t areaPercent, std::uint8_t* alarm, Rect2d* box, std::uint8_t* found);
int DetectMotionMultiple(const Buf2d& prev, const Buf2d& cur, std::int16_t count, const MotionRegion* regions,
                         std::uint8_t* alarms, Point2d* centres, Rect2d* targets, std::uint8_t* found);

}  // namespace scalar_reference
