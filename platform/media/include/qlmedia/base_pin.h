// The base of every pin: connection with media-type agreement, the connected peer and
// type, and the pin's identity. A pin lives as long as its filter: its reference count
// is the filter's.
//
// Connecting: the output pin's Connect picks a type (the given one when complete, else
// the receiving pin's types and then its own, each filtered by the given partial type),
// checks it with CheckConnect and CheckMediaType, and offers it to the input pin's
// ReceiveConnection, which runs the same checks; then both sides' CompleteConnect run,
// the input's first. A failure anywhere undoes both sides, and BreakConnect runs on
// every side that had begun. Connections change only while the filter is stopped.
#pragma once

#include <qlmedia/media_interfaces.h>

#include <mutex>
#include <string>

class CBaseFilter;

class CBasePin : public CComUnknown, public IPin {
 public:
  // pLock is the filter's lock, which guards connection and state.
  CBasePin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName, PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** ppPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;

  // Overridables of the connection.
  // S_OK when the pin takes the type; anything else refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // The pin's preferred types, from position 0; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // Records the agreed type.
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // May the pin connect to pPin at all? The base checks that the directions differ.
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Undoes what CheckConnect and CompleteConnect set up.
  virtual HRESULT BreakConnect();

  // The filter's state changes: stopped to paused, and back.
  virtual HRESULT Active();
  virtual HRESULT Inactive();

  BOOL IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  PIN_DIRECTION Direction() const { return m_dir; }
  const std::u16string& Name() const { return m_pName; }
  BOOL IsStopped() const;

 protected:
  CBaseFilter* const m_pFilter;
  std::recursive_mutex* const m_pLock;
  const std::u16string m_pName;
  const PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;  // holds a reference
  CMediaType m_mt;

 private:
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  // Takes the peer and type; the counterpart of ClearConnection.
  void SetConnection(IPin* pPeer, const CMediaType* pmt);
  void ClearConnection();
};

// A type is complete when it pins down major type, subtype and format type.
BOOL IsCompleteMediaType(const AM_MEDIA_TYPE* pmt);
