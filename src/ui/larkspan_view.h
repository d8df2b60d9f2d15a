// The browser view: the program's only view, over the whole client area.
#pragma once

#include "framework/afx.h"

class CLarkspanView : public CHtmlView {
public:
    CLarkspanView();
    ~CLarkspanView() override;
};

// The one view, recorded by its constructor and forgotten by its destructor;
// start-up navigates it.
CLarkspanView* CurrentBrowserView();
