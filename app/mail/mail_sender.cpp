#include "mail_sender.h"

#include "internet_dialer.h"

#include <qlwin/error.h>

namespace {

constexpr int kAuthenticationRequired = 530;

}  // namespace

MAIL_SEND_RESULT SendMailWithLogin(CSMTPConnection& connection, const CString& server, const CString& userName,
                                   const CString& password, CMailMessage& message, DWORD& dwLastError, int port) {
  DialIfOffline();
  MAIL_SEND_RESULT result = MAIL_CONNECT_FAILED;
  dwLastError = 0;
  for (int method : {SMTP_AUTH_LOGIN, SMTP_AUTH_NONE, SMTP_AUTH_LOGIN_PLAIN, SMTP_AUTH_CRAM_MD5}) {
    if (!connection.Connect(server, method, userName, password, port, "")) {
      dwLastError = GetLastError();
      continue;
    }
    if (connection.SendMessage(message)) {
      result = MAIL_SENT;
      break;
    }
    dwLastError = GetLastError();
    if (method == SMTP_AUTH_NONE && connection.GetLastReplyCode() == kAuthenticationRequired) {
      connection.Disconnect(TRUE);
      continue;
    }
    result = MAIL_SEND_FAILED;
    break;
  }
  HangUpDialUp();
  return result;
}
