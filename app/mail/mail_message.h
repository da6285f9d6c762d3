// The outgoing mail: sender, recipient lists, subject, mailer text and a root body
// part, and the header lines built from them.
#pragma once

#include "mail_address.h"
#include "mail_body_part.h"

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <memory>
#include <string>
#include <vector>

enum { RECIPIENT_TO = 0, RECIPIENT_CC = 1, RECIPIENT_BCC = 2 };

class CMailMessage {
 public:
  CMailMessage();
  CMailMessage(const CMailMessage&) = delete;
  CMailMessage& operator=(const CMailMessage&) = delete;
  virtual ~CMailMessage();

  // The header lines, each ended by CR LF, without the empty line that ends them.
  virtual std::string BuildHeader();

  // TRUE when an address or display name of the sender, the reply address or a
  // recipient, the subject or the mailer text holds a line break (HoldsLineBreak).
  BOOL HasLineBreakInHeader() const;

  // TRUE when a list holds a recipient with a non-empty address.
  BOOL HasRecipient() const;

  void SetCharset(const CString& charset);
  // Appends a copy to the list of that type; -1 for any other type.
  int AddRecipient(const CMailAddress& address, int type);
  int GetNumberOfRecipients(int type) const;
  CMailAddress* GetRecipient(int index, int type) const;
  // TRUE when the "," or ";" separated list held at least one address.
  BOOL AddRecipientList(const CString& list, int type);
  // Attaches each existing file of a "," or ";" separated list; returns how many.
  int AddAttachmentList(const CString& list);
  int AddBodyPart(const CMailBodyPart& part);
  void SetBodyText(const CString& text);
  CString GetBodyText() const;
  // A single-part mail whose text, dot-stuffed, has a line longer than SMTP's 998
  // characters: it goes quoted-printable, and its header says so.
  BOOL IsTextFolded() const;
  // The wire text of a single-part mail's body: the text dot-stuffed, quoted-printable
  // when IsTextFolded.
  std::string BuildSinglePartBody();
  void SetMultipart(BOOL bMultipart);
  BOOL IsMultipart() const { return m_bMultipart; }
  CMailBodyPart& GetRootPart() { return m_RootPart; }

  CMailAddress m_From;
  CString m_strSubject;
  CString m_strMailer;
  CMailAddress m_ReplyTo;

 protected:
  using RecipientList = std::vector<std::unique_ptr<CMailAddress>>;
  RecipientList* ListOfType(int type);
  const RecipientList* ListOfType(int type) const;

  CMailBodyPart m_RootPart;
  RecipientList m_ToRecipients;
  RecipientList m_CcRecipients;
  RecipientList m_BccRecipients;
  std::vector<CString> m_ExtraHeaders;
  BOOL m_bMultipart = FALSE;
};

// Cuts a list at every "," and ";" into trimmed pieces, empty ones included.
std::vector<CString> SplitMailList(const CString& list);

// Cuts the list at every "," and ";" outside quoted names, comments and angle brackets
// (SplitAddressList); each trimmed piece that parses to a non-empty address is
// appended to out (emptied first). Returns the size of out.
int ParseAddressList(const CString& list, std::vector<CMailAddress>& out);
