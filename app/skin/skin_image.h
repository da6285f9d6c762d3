// The skin image routines: a window region from a mask image, loading an image file,
// cutting a piece of a screen image, and painting a bitmap unscaled.
#pragma once

#include <qlafx/cdc.h>

// The region of every pixel whose colour lies outside the transparent range (each
// channel from the colour's value up to that plus the tolerance's); NULL without a
// source, when a drawing resource cannot be made, or when no pixel belongs to it.
HRGN BitmapToRegion(HBITMAP hBmp, COLORREF cTransparentColor, COLORREF cTolerance);

// Decodes the file (BMP, JPEG, GIF) into the target, which owns the bitmap from then
// on, and stores its size in pixels. A file that is missing, empty or no picture
// leaves the target empty and the size 0 x 0, and pstrFailure, when given, says why
// (it is emptied on success).
void LoadImageFile(LPCTSTR lpszPath, CBitmap* pTarget, SIZE* pSize, CString* pstrFailure = nullptr);

// The target (empty) receives the source's pixels of the rectangle in a new bitmap
// compatible with the reference context; nothing when the source holds no bitmap.
void CropBitmap(CDC* pDC, CBitmap* pTarget, CBitmap* pSource, RECT rect);

// Copies the bitmap's top-left part of the rectangle's size to the rectangle's
// top-left corner, 1:1; nothing for a NULL bitmap.
void BlitBitmap(CDC* pDC, HBITMAP hBitmap, RECT rect);

// The transparency mask of an image with a key colour: a new 1-bit mask in which the
// key-coloured pixels are 1 and all others 0; the key-coloured pixels of the image
// itself are blackened. The key is the pixel at (x, y) when crKey is 0.
void MakeTransparencyMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y);
