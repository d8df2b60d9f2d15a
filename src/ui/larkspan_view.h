// The browser view: the program's only view, over the whole client area. It
// takes the product form's submissions out of the browser's hands and keeps
// the right mouse button and Ctrl shortcuts away from the page.
#pragma once

#include "framework/afx.h"

class CLarkspanView : public CHtmlView {
public:
    CLarkspanView();
    ~CLarkspanView() override;

    // A navigation to the form's action is cancelled and read: the choice is
    // remembered, then the product is extracted, and opened when activated.
    void OnBeforeNavigate2(const std::string& url, unsigned flags, const std::string& targetFrame,
                           const std::string& postData, const std::string& headers, bool& cancel) override;
    // The input guard: right button messages, and every key-down from Ctrl
    // down until Ctrl up, are swallowed; never one while Ctrl is really up.
    bool PreTranslateMessage(WindowMessage& msg) override;
};

// The one view, recorded by its constructor and forgotten by its destructor;
// start-up navigates it.
CLarkspanView* CurrentBrowserView();

// Set by a Ctrl key-down in the view, cleared by a Ctrl key-up there, or by
// the next key-down there when Ctrl is no longer held (its key-up went to
// another application); shared by every view of the process.
bool ControlKeyFlag();
void ResetControlKeyFlag();  // for tests
