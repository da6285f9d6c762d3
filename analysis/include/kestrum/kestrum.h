/* Kestrum: plain C functions on 8-bit grey images and the motion tests built on them.
 *
 * Every function works only on the records and buffers its caller passes and keeps
 * nothing between calls, so calls on distinct output buffers may run on several
 * threads at once. Images are packed rows, one byte a pixel: the pixel at column x,
 * row y is data[y * width + x]. The caller owns all memory; no function allocates
 * memory that outlives the call.
 */
#ifndef KESTRUM_KESTRUM_H
#define KESTRUM_KESTRUM_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KESTRUM_API __attribute__((visibility("default")))
#else
#define KESTRUM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Alarm rules of a motion region. */
#define MOTION_MODE_AREA 1
#define MOTION_MODE_BORDER 2

/* Result of the two primitives that check their arguments. */
#define KESTRUM_DONE 1
#define KESTRUM_REJECTED 0xFFFF

typedef struct Buf2d {
  uint8_t* data;
  int16_t width;
  int16_t height;
} Buf2d;

typedef struct Rect2d {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
} Rect2d;

typedef struct Point2d {
  int16_t x;
  int16_t y;
} Point2d;

/* One region of the multi-region motion test; arrays of it have a stride of 14 bytes. */
#pragma pack(push, 1)
typedef struct MotionRegion {
  Rect2d rect;
  int16_t areaPercent;   /* area rule: alarm when the moving box covers more than this % */
  int16_t diffThreshold; /* a pixel moves when its grey values differ by more than this */
  int8_t alarmMode;      /* MOTION_MODE_AREA, MOTION_MODE_BORDER, anything else never alarms */
  uint8_t reserved;
} MotionRegion;
#pragma pack(pop)

#ifdef __cplusplus
#define KESTRUM_STATIC_ASSERT(condition, why) static_assert(condition, why)
#else
#define KESTRUM_STATIC_ASSERT(condition, why) _Static_assert(condition, why)
#endif
KESTRUM_STATIC_ASSERT(sizeof(Rect2d) == 8, "Rect2d is four 16-bit fields");
KESTRUM_STATIC_ASSERT(sizeof(Point2d) == 4, "Point2d is two 16-bit fields");
KESTRUM_STATIC_ASSERT(sizeof(MotionRegion) == 14, "MotionRegion is 14 bytes without gaps");
KESTRUM_STATIC_ASSERT(offsetof(MotionRegion, rect) == 0, "MotionRegion layout");
KESTRUM_STATIC_ASSERT(offsetof(MotionRegion, areaPercent) == 8, "MotionRegion layout");
KESTRUM_STATIC_ASSERT(offsetof(MotionRegion, diffThreshold) == 10, "MotionRegion layout");
KESTRUM_STATIC_ASSERT(offsetof(MotionRegion, alarmMode) == 12, "MotionRegion layout");
KESTRUM_STATIC_ASSERT(offsetof(MotionRegion, reserved) == 13, "MotionRegion layout");
KESTRUM_STATIC_ASSERT(offsetof(Rect2d, width) == 4, "Rect2d layout");

/* centre = (x + width / 2, y + height / 2), halves truncated toward zero, stored in 16 bits. */
KESTRUM_API void NUVARO_Get_Center(Rect2d rect, Point2d* centre);

/* Copies the 32-byte version text, NUL included, into buffer. */
KESTRUM_API void NUVARO_Get_Kestrum_Version(char* buffer);

/* out = |a - b| pixel by pixel; KESTRUM_REJECTED, out untouched, when the sizes differ. */
KESTRUM_API int32_t NUVARO_Subtract_Image(const Buf2d* a, const Buf2d* b, Buf2d* out);

/* Copies rect of source, packed at rect's width, into child; rect must lie inside source. */
KESTRUM_API void NUVARO_Get_Buf_Child2d(const Buf2d* source, Rect2d rect, Buf2d* child);

/* Writes 255 or 0 for each source pixel by mode 1 to 5; other modes are rejected. */
KESTRUM_API int32_t NUVARO_Binarize(const Buf2d* source, Buf2d* target, int mode, int first, int second);

/* Sets *alarm from the count of nonzero pixels by mode 1 to 5; other modes leave it. */
KESTRUM_API void NUVARO_Get_Alarm(const Buf2d* image, int mode, int first, int second, uint8_t* alarm);

/* Bounding box of the nonzero pixels; width and height are index differences. */
KESTRUM_API void NUVARO_Find_Target(const Buf2d* image, Rect2d* box, uint8_t* found);

/* *touches = 1 when box lies within 4 pixels of the image's edge. */
KESTRUM_API void NUVARO_Detect_Boundary(const Buf2d* image, Rect2d box, uint8_t* touches);

/* target = bitwise AND over each pixel's 3 x 3 neighbourhood clipped to the image. */
KESTRUM_API void NUVARO_Erode(const Buf2d* source, Buf2d* target);

/* Single-region motion test; work receives the eroded motion mask. */
KESTRUM_API void NUVARO_Detect_Motion(const Buf2d* prev, const Buf2d* cur, Buf2d* work, int16_t diffThreshold,
                                      int16_t areaPercent, uint8_t* alarm, Rect2d* box, uint8_t* found);

/* Runs the motion test on count regions of two frames; results in frame coordinates. */
KESTRUM_API int NUVARO_Detect_Motion_Multiple(const Buf2d* prev, const Buf2d* cur, int16_t count,
                                              const MotionRegion* regions, uint8_t* alarms, Point2d* centres,
                                              Rect2d* targets, uint8_t* found);

/* The multi-region test as bound by name at run time. */
typedef int (*NUVARO_Detect_Motion_Multiple_Fn)(const Buf2d* prev, const Buf2d* cur, int16_t count,
                                                const MotionRegion* regions, uint8_t* alarms, Point2d* centres,
                                                Rect2d* targets, uint8_t* found);

#ifdef __cplusplus
}
#endif

#endif
