// CPanelFrame: what the main window's seven panels share. A panel is a caption-less,
// skinned popup dialog owned by the main window (never its child: the main window is
// disabled while a settings panel is open, and the panel must stay usable). The main
// window copies its values into the panel's public members, creates the window, places
// it with CenterOverParent and shows it. The panel reports back only by posting
// WM_PANELCMD (its source, ACT_APPLY or ACT_CANCEL) to its owner and hiding itself;
// the owner reads the members it needs and then deletes the panel.
//
// Enter and Escape leave a panel open: it closes through its own skin buttons. A panel
// whose skin brought no buttons would have no way out while the main window waits
// disabled, so there Escape and the window's close act as its cancel button.
#pragma once

#include "panel_commands.h"

#include <qlafx/dialog_template.h>
#include <skin/skin_dialog.h>

#include <vector>

// The panels' dialog templates.
constexpr UINT IDD_CONNECT_PANEL = 130;
constexpr UINT IDD_TOOLS_PANEL = 131;
constexpr UINT IDD_DEVICE_PANEL = 132;
constexpr UINT IDD_MAIL_PANEL = 133;
constexpr UINT IDD_ALARM_PANEL = 134;
constexpr UINT IDD_SENSITIVE_PANEL = 135;
constexpr UINT IDD_REC_PANEL = 137;

class CPanelFrame : public CSkinDialog {
 public:
  // nSource is the wParam of the panel's WM_PANELCMD; the window gets nWidth x nHeight
  // when it is placed.
  CPanelFrame(UINT nIDTemplate, LPCTSTR lpszTitle, LPCTSTR lpszSkinFile, int nWidth, int nHeight, WPARAM nSource);

  // The working folder becomes the current directory, the title and the skin are set
  // and the skin loaded. Derived panels fill their controls after calling it.
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // Creates the panel's window from its template, owned by pOwner.
  BOOL CreatePanel(CWnd* pOwner);
  // Centres the panel over its owner's window rectangle (offsets may be negative) at its
  // fixed size, moved onto the screen's work area where it would reach past it, without
  // activating it or changing the Z order.
  void CenterOverParent();

  CString m_strWorkDir;
  int m_nWidth;
  int m_nHeight;
  int m_nLeft = 0;
  int m_nTop = 0;

 protected:
  // Posts WM_PANELCMD (the panel's source, lAction) to the owner.
  void PostToOwner(LPARAM lAction);
  // Posts the action, then ends the dialog with result 1: the window hides at once and
  // lives on until the owner deletes the panel.
  void ClosePanel(LPARAM lAction);
  // Positions and sizes the window in one call that keeps the Z order and activation.
  void PlaceAt(int nLeft, int nTop);

 private:
  CString m_strTitle;
  CString m_strPanelSkin;
  WPARAM m_nSource;
};

// Registers a panel template once: a caption-less popup in the template font
// "System" at the given size, holding the given standard controls.
void RegisterPanelTemplate(UINT nIDTemplate, WORD nPointSize, std::vector<DialogItemTemplate> items = {});
