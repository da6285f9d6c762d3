// Helpers shared by the mail client's tests: a connection that records its error
// texts and replies, and temporary files.
#pragma once

#include "mail/smtp_connection.h"

#include <string>
#include <vector>

// A connection with a short reply time-out (and, where a test scales it, another minimum
// rate at which the server may read) that keeps every error text and every reply it
// examined.
class RecordingConnection : public CSMTPConnection {
 public:
  explicit RecordingConnection(DWORD replyTimeoutMs = 5000, DWORD minSendRate = 500) {
    m_dwReplyTimeout = replyTimeoutMs;
    m_dwMinSendRate = minSendRate;
  }

  struct Reply {
    int expected;
    BOOL ok;
    std::string text;
  };

  bool HasError(const std::string& text) const {
    for (const std::string& error : errors) {
      if (error == text) return true;
    }
    return false;
  }

  std::vector<std::string> errors;
  std::vector<Reply> replies;
  using CSMTPConnection::m_Socket;

 protected:
  void OnError(const CString& text) override { errors.push_back(text.str()); }
  BOOL ExpectReply(int code) override {
    const BOOL ok = CSMTPConnection::ExpectReply(code);
    replies.push_back({code, ok, m_strLastResponse.str()});
    return ok;
  }
};

// A folder of its own under the system's temporary folder, removed with everything
// in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // Writes a file into the folder and returns its full path.
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string m_path;
};

// Bytes from a fixed seed, the same on every run.
std::string PseudoRandomBytes(size_t count, unsigned seed);
