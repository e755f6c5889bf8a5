// CDC: a device-context handle owned by an object.
#include "afx_framework.h"
#include "win_gdi.h"

CDC::~CDC() {
    // Only memory DCs are the object's to delete; a screen or window DC is
    // given back by whoever took it.
    if (m_hDC && GetObjectType(m_hDC) == OBJ_MEMDC) DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC dc) {
    if (m_hDC || !dc) return FALSE;
    const DWORD type = GetObjectType(dc);
    if (type != OBJ_DC && type != OBJ_MEMDC) return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}
