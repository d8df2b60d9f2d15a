// The browser view: the program's only view, over the whole client area.
#pragma once

#include "framework/afx.h"

class CLarkspanView : public CHtmlView {
public:
    CLarkspanView();
};

// The one view, recorded by its constructor; start-up navigates it.
CLarkspanView* CurrentBrowserView();
