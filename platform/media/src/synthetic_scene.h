// Drawing a synthetic camera's scene: rows at any step, and runs of one colour with the
// camera's noise. Internal to the layer.
#pragma once

#include <qlwin/types.h>

#include <cstddef>
#include <cstdint>

struct SyntheticCameraConfig;
struct SceneSettings;

// RenderScene into rows rowStep bytes apart from pFirstRow, the top row first.
void RenderSceneRows(const SyntheticCameraConfig& camera, const SceneSettings& settings, LONG width, LONG height,
                     int64_t frameNumber, BYTE* pFirstRow, ptrdiff_t rowStep);

// The noise of every pixel of one row of one frame starts from this key.
uint32_t SceneRowKey(uint32_t seed, int64_t frame, LONG y);

// Writes count pixels of blue, green, red from pOut: pixel i has the colour bgr plus offset
// plus, when noise is above 0, a value in [-noise, noise] from the row key and the scene
// column sx0 + i * sxStep (sxStep 1 or -1), each channel clamped to 0 to 255.
void DrawSceneRun(BYTE* pOut, LONG count, const BYTE bgr[3], int offset, uint32_t rowKey, LONG sx0, LONG sxStep,
                  int noise);
