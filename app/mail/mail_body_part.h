// One MIME entity of an outgoing mail: a text part, an attached file, or a
// container whose children are separated by its boundary. It hands out its own
// wire text in three pieces: header, body and footer.
#pragma once

#include "base64_coder.h"

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <memory>
#include <string>
#include <vector>

class CMailBodyPart {
 public:
  CMailBodyPart();
  // Copies every field but the coder, parent and boundary included; the children
  // are copied deeply, with the copy as their parent.
  CMailBodyPart(const CMailBodyPart& source);
  CMailBodyPart& operator=(const CMailBodyPart& source);
  virtual ~CMailBodyPart();

  // Reads the file into the part: the mail carries it as it is now, however long the
  // mail waits to be sent and whatever becomes of the file meanwhile. FALSE, changing
  // nothing, when the file cannot be read whole (or is too large to be attached), with
  // the last error telling why.
  BOOL SetFileName(const CString& path);
  // Stores the text with every line end as CR LF and makes the part "text/plain".
  void SetText(const CString& text);
  CString GetText() const { return m_strText; }
  CString GetContentType() const { return m_strContentType; }
  CString GetCharset() const { return m_strCharset; }
  CString GetBoundary() const { return m_strBoundary; }

  int GetChildCount() const { return static_cast<int>(m_ChildParts.size()); }
  CMailBodyPart* GetChild(int index) const { return m_ChildParts.at(static_cast<size_t>(index)).get(); }
  // Appends a deep copy whose parent is this part; returns its index.
  int AddChildBodyPart(const CMailBodyPart& part);
  void RemoveChildBodyPart(int index);
  // The first child of exactly this content type, or null.
  CMailBodyPart* FindChildByType(CString type) const;

  // The wire pieces, each a new NUL-terminated buffer with its length (without the
  // NUL). The header needs a parent (it names the parent's boundary); without one
  // it is FALSE. An empty attached file gives a null body buffer. Release headers and
  // footers with FreeHeader, bodies with FreeBody.
  BOOL GetPartHeader(char** ppBuf, int* pnLen) const;
  BOOL GetPartBody(char** ppBuf, int* pnLen);
  BOOL GetPartFooter(char** ppBuf, int* pnLen) const;
  static void FreeHeader(char** ppBuf);
  static void FreeBody(char** ppBuf);

  // Replaces every non-overlapping occurrence of find, scanning left to right.
  static CString ReplaceAll(CString text, const CString& find, const CString& replace);
  // SMTP dot-stuffing: a "." more in front of every line that begins with ".".
  static void StuffLeadingDots(CString& text);
  static void StuffLeadingDots(std::string& text);

 protected:
  friend class CMailMessage;  // sets the root part's charset and container type

  // Base64 in lines of 76 characters, each ended by CR LF.
  std::string EncodeBase64Lines(const std::string& data);

  CString m_strFileName;
  // The attached file's bytes, read by SetFileName; shared by the copies of the part.
  std::shared_ptr<const std::string> m_pFileContents;
  CString m_strTitle;
  CString m_strContentType;
  CString m_strCharset;
  CString m_strContentBase;
  CString m_strContentID;
  CString m_strContentLocation;
  CString m_strText;
  CBase64Coder m_Coder;
  std::vector<std::unique_ptr<CMailBodyPart>> m_ChildParts;
  CMailBodyPart* m_pParentPart = nullptr;
  CString m_strBoundary;
  BOOL m_bQuotedPrintable = TRUE;
  BOOL m_bBase64 = FALSE;
};

// Quoted-printable: bytes outside the printable range (and "=", and a space or tab
// that ends a line) as "=XX", lines longer than 76 characters broken with soft line
// breaks.
std::string EncodeQuotedPrintable(const std::string& text);
