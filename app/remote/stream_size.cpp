/*
 * Sets the stream's size code from a width; only 352 and 176 are accepted.
 */
#include "remote/stream_size.h"

BOOL CStreamSize::SetWidth(int nWidth) {
  switch (nWidth) {
    case 352: m_nSizeCode = STREAM_CIF; return TRUE;
    case 176: m_nSizeCode = STREAM_QCIF; return TRUE;
    default: return FALSE;
  }
}
