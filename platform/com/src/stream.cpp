// Memory streams.
#include <qlcom/com_unknown.h>
#include <qlcom/stream.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// A growable byte buffer with one position shared by Read, Write and Seek. After a seek the
// position may lie past the end.
class CMemoryStream : public CComUnknown, public IStream {
 public:
  CMemoryStream() : CComUnknown(nullptr) {}
  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IStream || riid == IID_ISequentialStream) return GetInterface(static_cast<IStream*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    // A position past the end leaves nothing to read, so the read copies 0 bytes instead of
    // reaching outside the buffer.
    const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const ULONG count = static_cast<ULONG>(std::min<size_t>(cb, available));
    if (count) std::memcpy(pv, m_bytes.data() + m_position, count);
    m_position += count;
    if (pcbRead) *pcbRead = count;
    // S_FALSE marks a short read: with 10 bytes left and cb = 16, it copies 10, reports 10 and
    // returns S_FALSE.
    return count == cb ? S_OK : S_FALSE;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    try {
      // Writing past the end grows the buffer. Any gap left by an earlier seek past the end is
      // filled with zero bytes by resize.
      if (m_position + cb > m_bytes.size()) m_bytes.resize(m_position + cb);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (cb) std::memcpy(m_bytes.data() + m_position, pv, cb);
    m_position += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    long long base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<long long>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<long long>(m_bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // The target must stay between 0 and the long long maximum. With 10 bytes, STREAM_SEEK_END
    // with move -4 lands at 6, while move -11 is refused and leaves the position unchanged.
    if (move.QuadPart < -base || move.QuadPart > std::numeric_limits<long long>::max() - base)
      return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(base + move.QuadPart);
    if (newPosition) newPosition->QuadPart = m_position;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    try {
      // Neither shrinking nor growing moves the position. Catching std::exception also covers the
      // length error of a size beyond the vector's limit.
      m_bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::exception&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{nullptr, STGTY_STREAM, ULARGE_INTEGER{m_bytes.size()}};
    return S_OK;
  }

  // Public so that SHCreateMemStream can fill it before the stream is handed out.
  std::vector<BYTE> m_bytes;

 private:
  size_t m_position = 0;
};

}  // namespace

IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  auto* stream = new (std::nothrow) CMemoryStream;
  if (!stream) return nullptr;
  try {
    // A null pInit gives an empty stream whatever cbInit says.
    if (pInit) stream->m_bytes.assign(pInit, pInit + cbInit);
  } catch (const std::bad_alloc&) {
    delete stream;
    return nullptr;
  }
  IStream* result = nullptr;
  if (FAILED(CComUnknown::QueryNew(stream, IID_IStream, reinterpret_cast<void**>(&result)))) return nullptr;
  return result;
}
