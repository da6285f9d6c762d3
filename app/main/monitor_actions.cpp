// The alarm actions: snapshots, clips with their free-space guard, the alarm sound.
#include "monitor_dlg.h"
#include "sound_player.h"

#include <capture_graph.h>
#include <qlcodec/ximage.h>
#include <qlwin/path.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// A clip starts, and goes on, only with this much room (100 MiB).
constexpr ULONGLONG kLeastFreeSpace = 104857600;
constexpr UINT kClipSpacePeriodMs = 100000;

// The folder a file named path + stamp lands in: path up to its last separator. A path
// without one names a file in the current folder.
CString ClipFolder(const CString& strClipPath) {
  const int nSlash = std::max(strClipPath.ReverseFind('\\'), strClipPath.ReverseFind('/'));
  return nSlash < 0 ? CString(".") : strClipPath.Left(nSlash + 1);
}

}  // namespace

CString CMonitorDlg::MakeTimeStamp() {
  const CTime now = m_fnCurrentTime();
  CString strStamp;
  strStamp.Format("%d%02d%02d%02d%02d%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(),
                  now.GetSecond());
  return strStamp;
}

CString CMonitorDlg::GetSnapshotDir() const { return m_strWorkDir + "\\SnapShot\\"; }

CString CMonitorDlg::GetClipPath() const {
  if (!m_strAlarmClipPath.IsEmpty()) return m_strAlarmClipPath;
  // Without a working folder either, the clips land in the current folder.
  return m_strWorkDir.IsEmpty() ? CString() : m_strWorkDir + "\\";
}

ULONGLONG CMonitorDlg::GetFreeDiskSpace(CString strRoot) {
  // A folder still to be made would be made on its parent's file system.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(ResolvePath(strRoot), error);
  if (error) return 0;
  while (!std::filesystem::exists(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
  ULARGE_INTEGER free{};
  if (!m_fnDiskFreeSpace(folder.c_str(), &free, nullptr, nullptr)) return 0;
  return free.QuadPart;
}

void CMonitorDlg::TakeSnapshot() {
  const CString strFolder = GetSnapshotDir();
  const CString strStamp = MakeTimeStamp();
  const CString strBmp = strFolder + strStamp + ".bmp";
  const CString strJpg = strFolder + strStamp + ".jpg";
  // Why the picture could not be written; a renderer without a picture leaves it 0.
  int nError = 0;
  if (m_pCaptureGraph && !m_pCaptureGraph->SaveSnapshotBmp(strFolder, strStamp + ".bmp")) nError = errno;
  CxImage image;
  image.Load(strBmp, CXIMAGE_FORMAT_BMP);
  if (!image.Save(strJpg, CXIMAGE_FORMAT_JPG) && image.IsValid()) nError = errno;
  std::remove(ResolvePath(strBmp).c_str());
  // The mails go on without the picture; the user hears of it once an alarm, not once a picture.
  if (nError != 0 && !m_bSnapshotFailureTold) {
    std::fprintf(stderr,
                 "quorbel-live: snapshot not saved in %s (%s); alarm mails go without it (said once per alarm)\n",
                 ResolvePath(strFolder).c_str(), std::strerror(nError));
    m_bSnapshotFailureTold = TRUE;
  }
}

void CMonitorDlg::RecordClip(BOOL bStart) {
  if (!m_pCaptureGraph) return;
  if (bStart) {
    const CString strClipPath = GetClipPath();
    if (GetFreeDiskSpace(ClipFolder(strClipPath)) < kLeastFreeSpace) return;
    m_bGraphBusy = TRUE;
    const CString strClip = strClipPath + MakeTimeStamp();
    m_strClipFile = strClip + ".avi";
    m_pCaptureGraph->StartRecording(strClip);
    m_pCaptureGraph->RunGraph();
    m_bRecording = TRUE;
    // The record graph holds a detector of its own, with the filter's defaults.
    SendZones();
    m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
    m_bGraphBusy = FALSE;
    m_nClipTimer = SetTimer(IDT_CLIP_SPACE, kClipSpacePeriodMs, nullptr);
    return;
  }
  if (!m_bRecording) return;
  m_bGraphBusy = TRUE;
  StartCapture();
  if (m_pCaptureGraph) {
    SendZones();
    m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
  }
  m_bRecording = FALSE;
  m_bGraphBusy = FALSE;
  KillTimer(IDT_CLIP_SPACE);
  m_nClipTimer = 0;
}

void CMonitorDlg::OnClipSpaceTimer() {
  if (GetFreeDiskSpace(ClipFolder(GetClipPath())) < kLeastFreeSpace) RecordClip(FALSE);
}

LRESULT CMonitorDlg::OnClipNotify(WPARAM, LPARAM) {
  CString strReason;
  LONGLONG msKept = 0;
  if (!m_pCaptureGraph || !m_pCaptureGraph->TakeClipWriteFailure(&strReason, &msKept)) return 0;
  if (msKept < 0) {
    std::fprintf(stderr, "quorbel-live: clip %s: %s; the recording stopped, and the clip could not be finished\n",
                 ResolvePath(m_strClipFile).c_str(), static_cast<const char*>(strReason));
  } else {
    std::fprintf(stderr, "quorbel-live: clip %s: %s; the recording stopped, and the clip keeps its first %.1f s\n",
                 ResolvePath(m_strClipFile).c_str(), static_cast<const char*>(strReason), double(msKept) / 1000);
  }
  if (!m_bRecording) return 0;
  // A clip recorded by hand ends as the record button would end it; an alarm clip is
  // not started again until this alarm is over.
  if (GetButtonCheck("BTN_Record")) {
    ToggleRecording();
    if (m_pRecPanel) ToggleRecPanel();
  } else {
    m_bAlarmClipFailed = TRUE;
    RecordClip(FALSE);
  }
  return 0;
}

void CMonitorDlg::ToggleRecording() {
  if (m_bRecording) {
    RecordClip(FALSE);
    EnableAllButtons(TRUE);
    SetButtonCheck("BTN_Record", FALSE);
    return;
  }
  EnableAllButtons(FALSE);
  EnableButton("BTN_Record", TRUE);
  SetButtonCheck("BTN_Record", TRUE);
  RecordClip(TRUE);
  // A clip that could not start (no capture graph, too little room) must not leave the
  // window locked as for a recording.
  if (!m_bRecording) {
    EnableAllButtons(TRUE);
    SetButtonCheck("BTN_Record", FALSE);
  }
}

void CMonitorDlg::PlayAlarmSound(BOOL bStart) {
  if (bStart) {
    if (m_pSoundPlayer) return;
    m_pSoundPlayer = std::make_unique<CSoundPlayer>();
    m_pSoundPlayer->SetOwner(this);
    m_pSoundPlayer->Open(m_strAlarmSoundPath);
    m_pSoundPlayer->Run();
    return;
  }
  if (!m_pSoundPlayer) return;
  m_pSoundPlayer->Stop();
  m_pSoundPlayer.reset();
}

LRESULT CMonitorDlg::OnGraphNotify(WPARAM, LPARAM) {
  if (m_pSoundPlayer) m_pSoundPlayer->HandleEvents();
  return 0;
}
