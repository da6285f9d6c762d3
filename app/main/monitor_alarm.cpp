// The detection poll, the alarm episodes reported to the companion, and the alarm code.
#include "companion_codes.h"
#include "monitor_dlg.h"

#include <capture_graph.h>

namespace {

constexpr UINT kPollPeriodMs = 300;
// An episode ends when the quiet count exceeds this: at the 34th quiet poll in a row.
constexpr int kQuietPollsKept = 33;

// The place of an alarm interval or attachment count in the code table; -1 when the
// table has none.
int AlarmCodeIndex(int nValue) {
  switch (nValue) {
    case 1: return 0;
    case 3: return 1;
    case 5: return 2;
    default: return -1;
  }
}

}  // namespace

void CMonitorDlg::ToggleDetection() {
  if (!GetButtonCheck("BTN_Detect")) {
    EnableAllButtons(FALSE);
    EnableButton("BTN_Detect", TRUE);
    SetButtonCheck("BTN_Detect", TRUE);
    m_bDetecting = TRUE;
    m_nAlarmState = 0;
    m_nDetectTimer = SetTimer(IDT_DETECT_POLL, kPollPeriodMs, nullptr);
  } else {
    EnableAllButtons(TRUE);
    SetButtonCheck("BTN_Detect", FALSE);
    m_bDetecting = FALSE;
    EndAlarm();
    KillTimer(m_nDetectTimer);
    m_nDetectTimer = 0;
  }
}

void CMonitorDlg::EndAlarm() {
  m_nAlarmState = 0;
  PostToCompanion(ALARM_END, 0);
  // The companion may be gone, or may leave the stops out.
  StopAlarmClip();
  PlayAlarmSound(FALSE);
  m_bAlarmClipFailed = FALSE;
  m_nMotionPolls = 0;
  m_nQuietPolls = 0;
}

// 1604 + 3 i(interval) + i(attachments); an interval or an attachment count outside
// 1, 3 and 5 gives 1608.
void CMonitorDlg::ComputeAlarmCode() {
  const int nInterval = AlarmCodeIndex(m_nAlarmInterval);
  const int nAttach = AlarmCodeIndex(m_nAlarmAttach);
  m_nAlarmCode = nInterval < 0 || nAttach < 0 ? 1608 : 1604 + 3 * nInterval + nAttach;
}

int CMonitorDlg::GetDetectAlarm() { return m_pCaptureGraph ? m_pCaptureGraph->GetDetectAlarm() : 0; }

void CMonitorDlg::OnDetectPollTimer() {
  // The clip's graph is being rebuilt: there is no detector to ask.
  if (m_bGraphBusy) return;
  // Any non-zero value counts as motion, an unreachable detector's error included.
  const int b = GetDetectAlarm();
  if (b != 0) ++m_nMotionPolls;
  if (m_nAlarmState == 0 && b != 0 && m_nMotionPolls > 0) {
    m_nAlarmState = b;
    m_bSnapshotFailureTold = FALSE;
    m_bClipStartFailureTold = FALSE;
    m_bCompanionToldOfAlarm = PostToCompanion(ALARM_BEGIN, m_nAlarmCode);
    m_nMotionPolls = 0;
    m_nQuietPolls = 0;
  } else if (m_nAlarmState != 0) {
    // Without its companion an episode would have no repeats.
    KeepCompanionInformed();
  }
  if (m_nAlarmState != 0) {
    if (b != 0) {
      m_nQuietPolls = 0;
    } else {
      ++m_nQuietPolls;
    }
    if (m_nQuietPolls > kQuietPollsKept) EndAlarm();
  }
}
