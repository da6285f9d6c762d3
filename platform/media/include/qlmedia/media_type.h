// Media types: the plain AM_MEDIA_TYPE record, the free functions that copy and free one,
// and CMediaType, which owns its format block.
//
// Format blocks and the records handed out by CreateMediaType live in task memory
// (CoTaskMemAlloc), so that whoever receives one frees it with DeleteMediaType.
#pragma once

#include <qlmedia/media_guids.h>
#include <qlwin/types.h>

struct IUnknown;

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;  // unused; released when the type is freed
  ULONG cbFormat;
  BYTE* pbFormat;
};

// Frees the format block and pUnk and leaves the record with no format.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees the format block and the record itself (one made by CreateMediaType). NULL is allowed.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A copy in task memory, format block included; NULL when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Copies pSrc into the uninitialised record pDest, format block included. On failure
// pDest holds no format block and E_OUTOFMEMORY is returned.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID& majortype);
  CMediaType(const AM_MEDIA_TYPE& other);  // NOLINT: implicit, as a value type
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();

  // Same major type, subtype and format type, and byte-equal format blocks.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  // A type is valid once it has a major type.
  BOOL IsValid() const;

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* ptype) { majortype = *ptype; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* ptype) { subtype = *ptype; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* ptype) { formattype = *ptype; }
  void SetSampleSize(ULONG size);
  void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of cb bytes; FALSE when memory runs out.
  BOOL SetFormat(const BYTE* pFormat, ULONG cb);
  // A zeroed format block of cb bytes (the old one is dropped); NULL when memory runs out.
  BYTE* AllocFormatBuffer(ULONG cb);
  void ResetFormatBuffer();

  // TRUE when every part that this (wanted) type pins down matches ptype: GUID_NULL as
  // major type, subtype or format type matches anything, and a format block is compared
  // only when this type has one.
  BOOL MatchesPartial(const CMediaType* ptype) const;
};
