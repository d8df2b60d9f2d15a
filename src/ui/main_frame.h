// The main frame: hosts the browser view and adds nothing of its own (no
// toolbar, no status bar, no commands).
#pragma once

#include "framework/afx.h"

class CMainFrame : public CFrameWnd {
public:
    bool PreCreateWindow(CREATESTRUCT& cs) override;
};
