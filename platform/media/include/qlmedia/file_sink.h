// The file writer and the byte stream that a multiplexer writes through it.
//
// The writer ("File Writer") has one input pin, "in", of MEDIATYPE_Stream. Its file is
// named through IFileSinkFilter while the filter is stopped; it is created anew (an
// existing file is replaced) as the filter leaves the stopped state with its input
// connected, and closed when
// the multiplexer has finished or discarded it, when it is renamed or created again, or
// when the writer goes. The input pin offers IByteStreamSink: the connected multiplexer writes
// its bytes at positions of its choice, also while it finishes the file after the
// writer itself has stopped.
#pragma once

#include <qlcom/unknown.h>
#include <qlmedia/media_type.h>

inline constexpr CLSID CLSID_FileWriter = {
    0x8596e5f0, 0x0da5, 0x11d0, {0xbd, 0x21, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
inline constexpr IID IID_IFileSinkFilter = {
    0x5af1b62c, 0x9d43, 0x4a51, {0x9b, 0x0e, 0x45, 0x1f, 0x64, 0x9c, 0x2a, 0x77}};
inline constexpr IID IID_IByteStreamSink = {
    0x0c3e1b5a, 0x6f14, 0x4d0e, {0x8b, 0x57, 0x2d, 0x90, 0x6a, 0x13, 0xc4, 0x81}};

// A stream of bytes, such as a whole file, as opposed to samples of one medium.
inline constexpr GUID MEDIATYPE_Stream = {0x2f5b1f3e, 0x1c7d, 0x4a52, {0x9d, 0x0b, 0x63, 0x6e, 0x55, 0x84, 0x0a, 0x27}};
// An AVI file.
inline constexpr GUID MEDIASUBTYPE_Avi = {0x7d1c8b94, 0x3e6a, 0x4f11, {0xa8, 0x4c, 0x92, 0x35, 0x0e, 0x6b, 0xd1, 0x58}};

struct IFileSinkFilter : public IUnknown {
  // The file to write, used from the next time the filter leaves the stopped state.
  // E_INVALIDARG for an empty name or one the file system cannot take (a folder that
  // does not exist, a name part longer than the folder allows, or a path longer than
  // the system's limit);
  // VFW_E_NOT_STOPPED while the filter runs. The media type is not used.
  virtual HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
};

// A failure of the file system as an HRESULT that keeps the system's error number
// (errno) in its low word: ENOSPC when the file system is full, for instance.
constexpr unsigned kErrnoFailure = 0x80000000u | (0x0E0u << 16);
constexpr HRESULT HRESULT_FROM_ERRNO(int error) {
  return static_cast<HRESULT>(kErrnoFailure | (unsigned(error) & 0xFFFFu));
}
// The error number of such a failure; 0 for any other code.
constexpr int ErrnoFromHresult(HRESULT hr) {
  return (unsigned(hr) & 0xFFFF0000u) == kErrnoFailure ? int(unsigned(hr) & 0xFFFFu) : 0;
}

struct IByteStreamSink : public IUnknown {
  // Writes cb bytes at the byte position; E_FAIL when no file is open, the write's
  // HRESULT_FROM_ERRNO when it fails (the file system full, for instance).
  virtual HRESULT WriteAt(LONGLONG position, const BYTE* pData, LONG cb) = 0;
  // Keeps the file system's room for the file allocated up to the byte position, beyond
  // what is written, so that writes below it cannot fail for lack of room. The room is
  // taken in steps ahead of the position asked for where the file system has them.
  // HRESULT_FROM_ERRNO when the room cannot be had; S_OK also where the file system
  // keeps no room ahead (the writes then take their chances).
  virtual HRESULT Reserve(LONGLONG cbEnd) = 0;
  // Everything is written: the file is cut at cbSize, which gives back the room kept
  // beyond it, and is flushed to the disk and closed. A failure here means the file
  // is not complete.
  virtual HRESULT Finish(LONGLONG cbSize) = 0;
  // Nothing worth keeping was written: the file is closed and removed.
  virtual HRESULT Discard() = 0;
};
