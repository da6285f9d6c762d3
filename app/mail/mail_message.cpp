/*
 * Keeps an outgoing mail's addresses and body and turns them into header lines and a single-part
 * body's wire text. The body lives in one root part. In a single-part mail the root holds the text
 * itself; in a multipart mail it holds the preamble and the children, and the text sits in a
 * "text/plain" child that SetBodyText finds or makes. SetMultipart drops every child whenever it
 * switches mode, so parts are added after it, and AddBodyPart switches on its own. IsTextFolded is
 * asked by both BuildHeader and BuildSinglePartBody, so the header's encoding line and the body
 * agree.
 */
#include "mail_message.h"

#include "mail_seams.h"

#include <qlwin/timezone.h>

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Becomes the root part's text whenever the mail is multipart; the real body text then goes to a
// child.
constexpr char kPreamble[] = "This is a multi-part message in MIME format";
// The longest line SMTP carries, without its CR LF.
constexpr size_t kMaxLineLength = 998;

// Measures each CR LF ended line, then what follows the last CR LF; for "abc\r\nde" the lengths
// are 3 and 2. A lone LF does not end a line here.
bool HasOverlongLine(const std::string& text) {
  size_t lineStart = 0;
  for (size_t end; (end = text.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2) {
    if (end - lineStart > kMaxLineLength) return true;
  }
  return text.size() - lineStart > kMaxLineLength;
}

// "+hhmm" or "-hhmm" for a bias in minutes (UTC minus local time).
std::string ZoneText(long bias) {
  // Four digits hold any zone there is; a bias past them is cut to the largest they show.
  constexpr long kLargest = 99 * 60 + 59;
  const long clamped = std::clamp(bias, -kLargest, kLargest);
  const int minutes = static_cast<int>(clamped < 0 ? -clamped : clamped);
  char text[24];  // room for any two ints: an unoptimised build does not see the clamp
  // A bias of 90 gives "-0130" and a bias of -60 gives "+0100"; a zero bias shows as "+0000".
  std::snprintf(text, sizeof text, "%c%02d%02d", clamped <= 0 ? '+' : '-', minutes / 60, minutes % 60);
  return text;
}

// The Date line's text with English day and month names, whatever the process
// locale; formatting through a locale object leaves the process's own alone.
std::string DateText() {
  TIME_ZONE_INFORMATION zone{};
  const DWORD zoneState = GetTimeZoneInformation(&zone);
  long bias = zone.Bias;
  // Only while daylight time is in force is DaylightBias added, so the offset matches the local
  // time printed beside it.
  if (zoneState == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;

  const time_t now = MailClockNow();
  struct tm local {};
  localtime_r(&now, &local);
  char text[64] = "";
  // The "C" locale gives the English names; if it cannot be made, the text stays empty and only
  // the zone is appended.
  const locale_t english = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (english != static_cast<locale_t>(nullptr)) {
    strftime_l(text, sizeof text, "%a, %d %b %Y %H:%M:%S ", &local, english);
    freelocale(english);
  }
  return text + ZoneText(bias);
}

}  // namespace

// Runs one index past the end so the last piece is pushed too: "a;;b" gives "a", "" and "b", and
// an empty list gives one empty piece.
std::vector<CString> SplitMailList(const CString& list) {
  std::vector<CString> pieces;
  CString piece;
  for (int i = 0; i <= list.GetLength(); ++i) {
    if (i == list.GetLength() || list[i] == ',' || list[i] == ';') {
      piece.TrimLeft();
      piece.TrimRight();
      pieces.push_back(piece);
      piece.Empty();
    } else {
      piece += list[i];
    }
  }
  return pieces;
}

int ParseAddressList(const CString& list, std::vector<CMailAddress>& out) {
  out.clear();
  for (const CString& piece : SplitAddressList(list)) {
    CMailAddress address(piece);
    if (!address.m_strEmailAddress.IsEmpty()) out.push_back(address);
  }
  return static_cast<int>(out.size());
}

CMailMessage::CMailMessage() : m_strMailer("CSMTPConnection v2.37") {}

CMailMessage::~CMailMessage() = default;

CMailMessage::RecipientList* CMailMessage::ListOfType(int type) {
  switch (type) {
    case RECIPIENT_TO: return &m_ToRecipients;
    case RECIPIENT_CC: return &m_CcRecipients;
    case RECIPIENT_BCC: return &m_BccRecipients;
    default: return nullptr;
  }
}

const CMailMessage::RecipientList* CMailMessage::ListOfType(int type) const {
  // Reuses the non-const lookup; the list it finds is only read through the const pointer it
  // returns.
  return const_cast<CMailMessage*>(this)->ListOfType(type);
}

void CMailMessage::SetCharset(const CString& charset) { m_RootPart.m_strCharset = charset; }

int CMailMessage::AddRecipient(const CMailAddress& address, int type) {
  RecipientList* list = ListOfType(type);
  if (list == nullptr) return -1;
  list->push_back(std::make_unique<CMailAddress>(address));
  return static_cast<int>(list->size()) - 1;
}

BOOL CMailMessage::HasLineBreakInHeader() const {
  const auto breaks = [](const CMailAddress& address) {
    return HoldsLineBreak(address.m_strEmailAddress) || HoldsLineBreak(address.m_strFriendlyName);
  };
  if (breaks(m_From) || breaks(m_ReplyTo) || HoldsLineBreak(m_strSubject) || HoldsLineBreak(m_strMailer)) return TRUE;
  // Bcc addresses are checked too, though BuildHeader never writes them.
  for (const RecipientList* list : {&m_ToRecipients, &m_CcRecipients, &m_BccRecipients}) {
    for (const std::unique_ptr<CMailAddress>& address : *list) {
      if (breaks(*address)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CMailMessage::HasRecipient() const {
  for (const RecipientList* list : {&m_ToRecipients, &m_CcRecipients, &m_BccRecipients}) {
    for (const std::unique_ptr<CMailAddress>& address : *list) {
      if (!address->m_strEmailAddress.IsEmpty()) return TRUE;
    }
  }
  return FALSE;
}

int CMailMessage::GetNumberOfRecipients(int type) const {
  const RecipientList* list = ListOfType(type);
  return list ? static_cast<int>(list->size()) : 0;
}

CMailAddress* CMailMessage::GetRecipient(int index, int type) const {
  const RecipientList* list = ListOfType(type);
  return list ? list->at(static_cast<size_t>(index)).get() : nullptr;
}

BOOL CMailMessage::AddRecipientList(const CString& list, int type) {
  std::vector<CMailAddress> addresses;
  ParseAddressList(list, addresses);
  for (const CMailAddress& address : addresses) AddRecipient(address, type);
  return !addresses.empty();
}

int CMailMessage::AddAttachmentList(const CString& list) {
  int added = 0;
  for (const CString& piece : SplitMailList(list)) {
    // Empty pieces, as from "a,,b" or a trailing separator, are skipped; a file that SetFileName
    // cannot read is left out without stopping the rest.
    if (piece.IsEmpty()) continue;
    CMailBodyPart attachment;
    if (attachment.SetFileName(piece)) {
      AddBodyPart(attachment);
      ++added;
    }
  }
  return added;
}

int CMailMessage::AddBodyPart(const CMailBodyPart& part) {
  // Turns the mail multipart first; on the first part this moves any body text into a text/plain
  // child before the new part is appended.
  SetMultipart(TRUE);
  return m_RootPart.AddChildBodyPart(part);
}

void CMailMessage::SetBodyText(const CString& text) {
  if (!m_bMultipart) {
    m_RootPart.SetText(text);
    return;
  }
  // An existing text/plain child is rewritten in place, so repeated calls do not add more text
  // parts.
  if (CMailBodyPart* textPart = m_RootPart.FindChildByType("text/plain")) {
    textPart->SetText(text);
    return;
  }
  // With no text part yet, the root is made a container and the new child takes the root's
  // charset, since SetCharset sets it only on the root.
  m_RootPart.SetText(kPreamble);
  m_RootPart.m_strContentType = "multipart/mixed";
  CMailBodyPart textPart;
  textPart.m_strCharset = m_RootPart.m_strCharset;
  textPart.SetText(text);
  m_RootPart.AddChildBodyPart(textPart);
}

CString CMailMessage::GetBodyText() const { return m_RootPart.GetText(); }

BOOL CMailMessage::IsTextFolded() const {
  // Multipart mails, and a root that still has children, are never folded here.
  if (m_bMultipart || m_RootPart.GetChildCount() > 0) return FALSE;
  std::string text = m_RootPart.GetText().str();
  // Stuffing comes first: a 998-character line beginning with "." becomes 999 on the wire and must
  // be folded.
  CMailBodyPart::StuffLeadingDots(text);
  return HasOverlongLine(text);
}

std::string CMailMessage::BuildSinglePartBody() {
  if (IsTextFolded()) {
    char* buffer = nullptr;
    int length = 0;
    // The encoded buffer is copied into the string and then released with FreeBody, the release
    // meant for bodies.
    m_RootPart.GetPartBody(&buffer, &length);
    const std::string body(buffer, static_cast<size_t>(length));
    CMailBodyPart::FreeBody(&buffer);
    return body;
  }
  std::string text = m_RootPart.GetText().str();
  CMailBodyPart::StuffLeadingDots(text);
  return text;
}

void CMailMessage::SetMultipart(BOOL bMultipart) {
  // A call that keeps the mode changes nothing, children included.
  if (bMultipart == m_bMultipart) return;
  m_bMultipart = bMultipart;
  while (m_RootPart.GetChildCount() > 0) m_RootPart.RemoveChildBodyPart(0);
  if (!bMultipart) return;
  const CString text = m_RootPart.GetText();
  m_RootPart.SetText(kPreamble);
  m_RootPart.m_strContentType = "multipart/mixed";
  // The old text, if any, goes into a new text/plain child through SetBodyText, which now sees
  // m_bMultipart set.
  if (!text.IsEmpty()) SetBodyText(text);
}

std::string CMailMessage::BuildHeader() {
  // The date is taken once, before any line is built.
  const std::string date = DateText();
  const CString charset = m_RootPart.GetCharset();

  // Addresses are joined with "," and encoded in the root part's charset; Bcc recipients never
  // appear in the header.
  std::string to;
  for (const auto& address : m_ToRecipients) {
    if (!to.empty()) to += ",";
    to += address->GetDisplayForm(TRUE, charset).str();
  }
  std::string cc;
  for (const auto& address : m_CcRecipients) {
    if (!cc.empty()) cc += ",";
    cc += address->GetDisplayForm(TRUE, charset).str();
  }

  std::string header = "From: " + m_From.GetDisplayForm(TRUE, charset).str();
  header += "\r\nTo: " + to + "\r\n";
  if (!cc.empty()) header += "Cc: " + cc + "\r\n";
  header += "Subject: " + EncodeHeaderText(m_strSubject, charset);
  if (!m_strMailer.IsEmpty()) header += "\r\nX-Mailer: " + m_strMailer.str();
  header += "\r\n";

  CString contentType;
  if (m_bMultipart) {
    // A multipart entity is never encoded itself: its parts are.
    if (m_RootPart.GetChildCount() > 0) {
      contentType.Format("MIME-Version: 1.0\r\nContent-Type: %s; boundary=\"%s\"\r\n",
                         static_cast<LPCSTR>(m_RootPart.m_strContentType),
                         static_cast<LPCSTR>(m_RootPart.m_strBoundary));
    } else {
      contentType.Format("MIME-Version: 1.0\r\nContent-Type: %s\r\n", static_cast<LPCSTR>(m_RootPart.m_strContentType));
    }
  } else {
    // A line too long for SMTP goes quoted-printable, folded with soft line breaks.
    if (IsTextFolded()) header += "Content-Transfer-Encoding: quoted-printable\r\nMIME-Version: 1.0\r\n";
    contentType.Format("Content-Type: %s;\r\n\tcharset=%s\r\n", static_cast<LPCSTR>(m_RootPart.m_strContentType),
                       static_cast<LPCSTR>(charset));
  }
  header += contentType.str();

  if (!m_ReplyTo.m_strEmailAddress.IsEmpty()) {
    header += "Reply-To: " + m_ReplyTo.GetDisplayForm(TRUE, charset).str() + "\r\n";
  }
  header += "Date: " + date + "\r\n";
  // Extra header lines go last, each given its CR LF here.
  for (const CString& line : m_ExtraHeaders) header += line.str() + "\r\n";
  return header;
}
