#include <qlmedia/file_sink.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/media_errors.h>
#include <qlwin/codepage.h>
#include <qlwin/path.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The room for a file is taken in steps of this much beyond what it needs.
constexpr LONGLONG kReserveStep = 1 << 20;

// The longest name part the folder allows; the system's usual limit where it cannot say.
size_t NamePartLimit(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

// A file can be made under the name: its folder exists and the name fits.
bool FileSystemTakes(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.size() >= PATH_MAX) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && name.size() <= NamePartLimit(folder);
}

class CFileWriter;

// The writer's input: the multiplexer's bytes arrive here.
class CWriterInputPin final : public CBasePin, public IByteStreamSink {
 public:
  CWriterInputPin(CFileWriter* pWriter, std::recursive_mutex* pLock);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IByteStreamSink)) return GetInterface(static_cast<IByteStreamSink*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : S_FALSE;
  }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

  HRESULT WriteAt(LONGLONG position, const BYTE* pData, LONG cb) override;
  HRESULT Reserve(LONGLONG cbEnd) override;
  HRESULT Finish(LONGLONG cbSize) override;
  HRESULT Discard() override;

 private:
  CFileWriter* const m_pWriter;
};

class CFileWriter final : public CBaseFilter, public IFileSinkFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CFileWriter(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IFileSinkFilter)) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

  HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE*) override {
    if (pszFileName == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    char name[PATH_MAX];
    if (WideCharToMultiByte(CP_UTF8, 0, pszFileName, -1, name, sizeof name, nullptr, nullptr) == 0) {
      return E_INVALIDARG;
    }
    const std::string path = name[0] != 0 ? ResolvePath(name) : std::string();
    if (!FileSystemTakes(path)) return E_INVALIDARG;
    CloseFile();
    m_path = path;
    return S_OK;
  }

  // Leaving the stopped state creates the file anew, and fails with the system's reason
  // when it cannot be made; a writer that nothing feeds creates none.
  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    if (IsStopped() && m_input.IsConnected()) {
      if (m_path.empty()) return E_FAIL;
      std::lock_guard<std::mutex> file(m_csFile);
      CloseLocked();
      m_fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (m_fd < 0) return HRESULT_FROM_ERRNO(errno);
    }
    return CBaseFilter::Pause();
  }

  HRESULT WriteAt(LONGLONG position, const BYTE* pData, LONG cb) {
    std::lock_guard<std::mutex> file(m_csFile);
    if (m_fd < 0 || position < 0 || cb < 0) return E_FAIL;
    while (cb > 0) {
      const ssize_t written = pwrite(m_fd, pData, size_t(cb), off_t(position));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return HRESULT_FROM_ERRNO(errno);
      if (written == 0) return HRESULT_FROM_ERRNO(ENOSPC);
      pData += written;
      position += written;
      cb -= LONG(written);
    }
    return S_OK;
  }

  HRESULT Reserve(LONGLONG cbEnd) {
    std::lock_guard<std::mutex> file(m_csFile);
    if (m_fd < 0) return E_FAIL;
    if (cbEnd <= m_cbReserved || !m_bKeepsRoom) return S_OK;
    // A step ahead where the file system has it, else just what was asked for.
    for (const LONGLONG cbTarget : {cbEnd + kReserveStep, cbEnd}) {
      if (fallocate(m_fd, FALLOC_FL_KEEP_SIZE, off_t(m_cbReserved), off_t(cbTarget - m_cbReserved)) == 0) {
        m_cbReserved = cbTarget;
        return S_OK;
      }
      if (errno == EOPNOTSUPP || errno == ENOSYS) {
        m_bKeepsRoom = false;
        return S_OK;
      }
      if (errno != ENOSPC && errno != EDQUOT) break;
    }
    return HRESULT_FROM_ERRNO(errno);
  }

  HRESULT Finish(LONGLONG cbSize) {
    std::lock_guard<std::mutex> file(m_csFile);
    if (m_fd < 0) return E_FAIL;
    // Cutting the file at its end also gives back the room kept beyond it.
    bool bDone = ftruncate(m_fd, off_t(cbSize)) == 0;
    bDone = fdatasync(m_fd) == 0 && bDone;
    return CloseLocked() && bDone ? S_OK : E_FAIL;
  }

  HRESULT Discard() {
    std::lock_guard<std::mutex> file(m_csFile);
    if (m_fd < 0) return E_FAIL;
    CloseLocked();
    return unlink(m_path.c_str()) == 0 ? S_OK : HRESULT_FROM_ERRNO(errno);
  }

 private:
  explicit CFileWriter(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_FileWriter), m_input(this, &m_csFilter) {}
  ~CFileWriter() override { CloseFile(); }

  void CloseFile() {
    std::lock_guard<std::mutex> file(m_csFile);
    CloseLocked();
  }
  bool CloseLocked() {
    m_cbReserved = 0;
    m_bKeepsRoom = true;
    if (m_fd < 0) return true;
    const bool bClosed = close(m_fd) == 0;
    m_fd = -1;
    return bClosed;
  }

  CWriterInputPin m_input;
  std::string m_path;
  std::mutex m_csFile;  // guards the descriptor: the multiplexer writes from its threads
  int m_fd = -1;
  LONGLONG m_cbReserved = 0;  // the room held for the file, from its start
  bool m_bKeepsRoom = true;   // false where the file system keeps no room ahead
};

CWriterInputPin::CWriterInputPin(CFileWriter* pWriter, std::recursive_mutex* pLock)
    : CBasePin(pWriter, pLock, nullptr, u"in", PINDIR_INPUT), m_pWriter(pWriter) {}

HRESULT CWriterInputPin::WriteAt(LONGLONG position, const BYTE* pData, LONG cb) {
  return m_pWriter->WriteAt(position, pData, cb);
}

HRESULT CWriterInputPin::Reserve(LONGLONG cbEnd) { return m_pWriter->Reserve(cbEnd); }

HRESULT CWriterInputPin::Finish(LONGLONG cbSize) { return m_pWriter->Finish(cbSize); }

HRESULT CWriterInputPin::Discard() { return m_pWriter->Discard(); }

const CBuiltinClass g_fileWriterClass(CLSID_FileWriter, &CFileWriter::CreateInstance);

}  // namespace
