// The alarm actions: snapshots, clips with their free-space guard, the alarm sound.
#include "monitor_dlg.h"
#include "sound_player.h"

#include <capture_graph.h>
#include <qlcodec/ximage.h>
#include <qlmedia/file_sink.h>
#include <qlwin/path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The snapshot's picture while it is written: the camera's, then the JPEG file.
constexpr char kSnapshotBmpPart[] = ".snapshot.bmp.part";
constexpr char kSnapshotJpgPart[] = ".snapshot.jpg.part";

// A clip starts, and goes on, only with this much room (100 MiB).
constexpr ULONGLONG kLeastFreeSpace = 104857600;

// The folder a file named path + stamp lands in: path up to its last separator. A path
// without one names a file in the current folder.
CString ClipFolder(const CString& strClipPath) {
  const int nSlash = std::max(strClipPath.ReverseFind('\\'), strClipPath.ReverseFind('/'));
  return nSlash < 0 ? CString(".") : strClipPath.Left(nSlash + 1);
}

// Why no clip file can be made in the folder: errno of its look-up, ENOTDIR when it is
// not a folder, that of the write check (a read-only file system, no permission); 0
// when one can.
int ClipFolderError(const CString& strFolder) {
  const std::string folder = ResolvePath(strFolder);
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// The room that a clip lacks, in words.
CString TooLittleRoom(ULONGLONG free) {
  CString strText;
  // Cut, not rounded, to tenths: a byte too little never reads as enough.
  constexpr ULONGLONG kMiB = 1 << 20;
  strText.Format("only %llu.%llu MiB free, 100 MiB needed", static_cast<unsigned long long>(free / kMiB),
                 static_cast<unsigned long long>(free % kMiB * 10 / kMiB));
  return strText;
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
  // The clip folder and the clip's name are joined with one separator.
  if (!m_strAlarmClipPath.IsEmpty()) {
    const char last = m_strAlarmClipPath[m_strAlarmClipPath.GetLength() - 1];
    return last == '\\' || last == '/' ? m_strAlarmClipPath : m_strAlarmClipPath + "\\";
  }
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
  // The picture is written under names of its own and takes the snapshot's name only
  // once whole: a snapshot cut short, by a failure or by the end of the program, is never
  // mailed. The names never end in .jpg, and the next snapshot writes over them.
  const CString strBmp = strFolder + kSnapshotBmpPart;
  const CString strPart = strFolder + kSnapshotJpgPart;
  const CString strJpg = strFolder + strStamp + ".jpg";
  // Why the picture could not be written; a renderer without a picture leaves it 0.
  int nError = 0;
  if (m_pCaptureGraph && !m_pCaptureGraph->SaveSnapshotBmp(strFolder, kSnapshotBmpPart)) nError = errno;
  CxImage image;
  image.Load(strBmp, CXIMAGE_FORMAT_BMP);
  if (image.IsValid()) {
    if (!image.Save(strPart, CXIMAGE_FORMAT_JPG)) {
      nError = errno;
    } else if (std::rename(ResolvePath(strPart).c_str(), ResolvePath(strJpg).c_str()) != 0) {
      nError = errno;
      std::remove(ResolvePath(strPart).c_str());
    }
  }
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
    const CString strFolder = ClipFolder(strClipPath);
    // A start refused leaves a clip being recorded as it is.
    const int nFolderError = ClipFolderError(strFolder);
    if (nFolderError != 0) {
      TellClipNotStarted(strFolder, std::strerror(nFolderError));
      return;
    }
    const ULONGLONG free = GetFreeDiskSpace(strFolder);
    if (free < kLeastFreeSpace) {
      TellClipNotStarted(strFolder, TooLittleRoom(free));
      return;
    }
    m_bGraphBusy = TRUE;
    const CString strClip = strClipPath + MakeTimeStamp();
    m_strClipFile = strClip + ".avi";
    m_pCaptureGraph->StartRecording(strClip);
    const HRESULT hrRun = m_pCaptureGraph->RunGraph();
    m_bRecording = TRUE;
    if (FAILED(hrRun)) {
      // A record graph that does not run writes nothing (its file could not be made, most
      // often): the live graph comes back at once.
      RecordClip(FALSE);
      const int nError = ErrnoFromHresult(hrRun);
      CString strReason;
      if (nError != 0) {
        strReason = std::strerror(nError);
      } else {
        strReason.Format("the record graph does not run: 0x%08X", unsigned(hrRun));
      }
      TellClipNotStarted(strFolder, strReason);
      return;
    }
    // The record graph holds a detector of its own, with the filter's defaults.
    SendZones();
    m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
    m_bGraphBusy = FALSE;
    m_nClipTimer = SetTimer(IDT_CLIP_SPACE, UINT(m_ClipSpacePeriod.count()), nullptr);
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

void CMonitorDlg::TellClipNotStarted(const CString& strFolder, const CString& strReason) {
  // Each click of the record button hears of it; the clips of an alarm, once an alarm.
  if (GetButtonCheck("BTN_Record")) {
    std::fprintf(stderr, "quorbel-live: clip not started in %s (%s)\n", ResolvePath(strFolder).c_str(),
                 static_cast<const char*>(strReason));
    return;
  }
  if (m_bClipStartFailureTold) return;
  std::fprintf(stderr, "quorbel-live: alarm clip not started in %s (%s); said once per alarm\n",
               ResolvePath(strFolder).c_str(), static_cast<const char*>(strReason));
  m_bClipStartFailureTold = TRUE;
}

void CMonitorDlg::OnClipSpaceTimer() {
  const ULONGLONG free = GetFreeDiskSpace(ClipFolder(GetClipPath()));
  if (free >= kLeastFreeSpace || !m_bRecording) return;
  std::fprintf(stderr, "quorbel-live: clip %s: %s; the recording stopped\n", ResolvePath(m_strClipFile).c_str(),
               static_cast<const char*>(TooLittleRoom(free)));
  EndClip();
}

LRESULT CMonitorDlg::OnClipNotify(WPARAM, LPARAM) {
  if (!TellClipWriteFailure("the recording stopped") || !m_bRecording) return 0;
  // An alarm clip is not started again until this alarm is over.
  if (!GetButtonCheck("BTN_Record")) m_bAlarmClipFailed = TRUE;
  EndClip();
  return 0;
}

BOOL CMonitorDlg::TellClipWriteFailure(const char* pszEnd) {
  CString strReason;
  LONGLONG msKept = 0;
  if (!m_pCaptureGraph || !m_pCaptureGraph->TakeClipWriteFailure(&strReason, &msKept)) return FALSE;
  if (msKept < 0) {
    std::fprintf(stderr, "quorbel-live: clip %s: %s; %s, and the clip could not be finished\n",
                 ResolvePath(m_strClipFile).c_str(), static_cast<const char*>(strReason), pszEnd);
  } else {
    std::fprintf(stderr, "quorbel-live: clip %s: %s; %s, and the clip keeps its first %.1f s\n",
                 ResolvePath(m_strClipFile).c_str(), static_cast<const char*>(strReason), pszEnd,
                 double(msKept) / 1000);
  }
  return TRUE;
}

void CMonitorDlg::EndClip() {
  // A clip recorded by hand ends as the record button would end it, indicator and all.
  if (GetButtonCheck("BTN_Record")) {
    ToggleRecording();
  } else {
    RecordClip(FALSE);
  }
}

void CMonitorDlg::FinishClipOnClose() {
  if (!m_pCaptureGraph) return;
  // The stop finishes a clip being recorded. No message is handled after the close, so a
  // clip that could not be finished, now or just before, is named here.
  m_pCaptureGraph->TearDownGraph(FALSE);
  TellClipWriteFailure("the program closed");
}

void CMonitorDlg::ToggleRecording() {
  if (GetButtonCheck("BTN_Record")) {
    RecordClip(FALSE);
    EnableAllButtons(TRUE);
    SetButtonCheck("BTN_Record", FALSE);
    ShowRecIndicator();
    return;
  }
  EnableAllButtons(FALSE);
  EnableButton("BTN_Record", TRUE);
  SetButtonCheck("BTN_Record", TRUE);
  // An alarm clip being recorded goes on as the clip recorded by hand: its file is not split.
  if (!m_bRecording) RecordClip(TRUE);
  // A clip that could not start (no capture graph, too little room) must not leave the
  // window locked as for a recording.
  if (!m_bRecording) {
    EnableAllButtons(TRUE);
    SetButtonCheck("BTN_Record", FALSE);
  }
  ShowRecIndicator();
}

void CMonitorDlg::StartAlarmClip() {
  if (!m_bAlarmClip || m_bAlarmClipFailed || m_nAlarmState == 0 || m_bRecording) return;
  RecordClip(TRUE);
}

void CMonitorDlg::StopAlarmClip() {
  if (m_bRecording && !GetButtonCheck("BTN_Record")) RecordClip(FALSE);
}

void CMonitorDlg::ShowRecIndicator() {
  const bool bByHand = m_bRecording && GetButtonCheck("BTN_Record");
  if (bByHand != (m_pRecPanel != nullptr)) ToggleRecPanel();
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
