/*
 * Manages AM_MEDIA_TYPE values whose format block comes from CoTaskMemAlloc and whose pUnk holds a
 * reference. The free functions release, copy and create these values. CMediaType wraps one with
 * value semantics: it frees in its destructor and deep-copies on copy and assignment.
 * MatchesPartial treats this type as a pattern in which null GUIDs and an empty format match
 * anything.
 */
#include <qlmedia/media_type.h>

#include <qlcom/com.h>

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  CoTaskMemFree(mt.pbFormat);
  // Fields other than the format block and pUnk keep their values.
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk != nullptr) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc) {
  *pDest = *pSrc;
  pDest->cbFormat = 0;
  pDest->pbFormat = nullptr;
  if (pSrc->cbFormat != 0 && pSrc->pbFormat != nullptr) {
    pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSrc->cbFormat));
    if (pDest->pbFormat == nullptr) {
      // On failure pDest must hold no pUnk, because no reference was taken for it.
      pDest->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(pDest->pbFormat, pSrc->pbFormat, pSrc->cbFormat);
    pDest->cbFormat = pSrc->cbFormat;
  }
  if (pDest->pUnk != nullptr) pDest->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (pmt == nullptr) return nullptr;
  if (FAILED(CopyMediaType(pmt, pSrc))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  // A new type describes fixed-size samples of one byte until SetSampleSize changes this.
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

CMediaType::CMediaType(const GUID& type) : CMediaType() { majortype = type; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  // Self-assignment is skipped, because freeing first would destroy the format block that is about
  // to be copied.
  if (&other != this) {
    FreeMediaType(*this);
    CopyMediaType(this, &other);
  }
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

CMediaType::~CMediaType() { FreeMediaType(*this); }

bool CMediaType::operator==(const CMediaType& other) const {
  // The sample-size fields and pUnk play no part in equality.
  return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
         IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

BOOL CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

void CMediaType::SetSampleSize(ULONG size) {
  lSampleSize = size;
  // A size of zero marks the samples as variable-size.
  bFixedSizeSamples = size != 0;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG cb) {
  BYTE* pBlock = AllocFormatBuffer(cb);
  // A null block counts as success only when no bytes were requested.
  if (pBlock == nullptr) return cb == 0;
  std::memcpy(pBlock, pFormat, cb);
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG cb) {
  ResetFormatBuffer();
  if (cb == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cb));
  if (pbFormat == nullptr) return nullptr;
  // The new block is zeroed, so a caller that fills only part of a format structure leaves the
  // rest at zero.
  std::memset(pbFormat, 0, cb);
  cbFormat = cb;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

BOOL CMediaType::MatchesPartial(const CMediaType* ptype) const {
  auto matches = [](const GUID& wanted, const GUID& offered) {
    return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, offered);
  };
  if (!matches(majortype, ptype->majortype) || !matches(subtype, ptype->subtype)) return FALSE;
  if (IsEqualGUID(formattype, GUID_NULL)) return TRUE;
  if (!IsEqualGUID(formattype, ptype->formattype)) return FALSE;
  // For example, a pattern with a major type of video and a null subtype and formattype matches
  // every video type; with a formattype set and cbFormat 0, it matches any format block of that
  // formattype.
  return cbFormat == 0 || (cbFormat == ptype->cbFormat && std::memcmp(pbFormat, ptype->pbFormat, cbFormat) == 0);
}
