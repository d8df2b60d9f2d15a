// What a framework backend does for the framework: real windows and a browser
// control (win32, gtk), or a record of what was asked (headless).
#pragma once

#include <string>

#include "framework/afx.h"

class FrameworkBackend {
public:
    virtual ~FrameworkBackend() = default;

    virtual bool CreateFrame(CFrameWnd& frame, const CREATESTRUCT& cs) = 0;
    // The view fills the frame's client area.
    virtual bool CreateView(CHtmlView& view, CFrameWnd& frame) = 0;

    virtual bool GetWindowPlacement(CFrameWnd& frame, FramePlacement& placement) = 0;
    virtual bool SetWindowPlacement(CFrameWnd& frame, const FramePlacement& placement) = 0;
    virtual void ShowWindow(CFrameWnd& frame, int showCommand) = 0;
    virtual void UpdateWindow(CFrameWnd& frame) = 0;
    virtual void RemoveMenu(CFrameWnd& frame) = 0;
    virtual void SetWindowText(CFrameWnd& frame, const std::string& text) = 0;
    virtual std::string GetWindowText(CFrameWnd& frame) = 0;
    virtual void DestroyWindow(CWnd& window) = 0;
    virtual void PostClose(CFrameWnd& frame) = 0;

    virtual void Navigate2(CHtmlView& view, const std::string& url) = 0;
    // The base pre-translation: false lets the message go on to the control.
    virtual bool PreTranslateDefault(CHtmlView& view, WindowMessage& msg) = 0;

    // Runs until the main window has closed; returns the loop's exit code.
    virtual int RunMessageLoop(CWinApp& app) = 0;
    // Sleeps up to ms milliseconds once the loop has ended; true as soon as
    // the program is told to end from outside. A backend that can be told
    // so while it sleeps wakes early; the others look after the sleep.
    virtual bool SleepUnlessEnded(std::uint32_t ms);

    // --- dialogs, owned by a window (null: none) --------------------------
    // A modal message box; returns the answer (IdOk, IdYes, IdNo). Without a
    // display it returns the default button at once, as MessageBoxA does.
    virtual int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned style) = 0;
    // The modal save dialog; true with the chosen full path when it ends with OK.
    virtual bool GetSaveFileName(CWnd* owner, const SaveFileRequest& request, std::string& path) = 0;

    // --- input ----------------------------------------------------------------
    // The state of a virtual key as of the last input message taken from the
    // queue: the 0x8000 bit is set while the key is down.
    virtual short GetKeyState(int virtualKey) = 0;
};

// The installed backend. With none installed it stops the process with a
// message: a unit test that forgot its headless backend must not open windows.
FrameworkBackend& AfxBackend();
void AfxInstallBackend(FrameworkBackend* backend);
