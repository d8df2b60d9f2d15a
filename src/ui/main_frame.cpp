/*
 * Frame creation passes its CREATESTRUCT settings to CFrameWnd without altering them.
 */
#include "ui/main_frame.h"

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    return CFrameWnd::PreCreateWindow(cs);
}
