// The framework on Windows: real windows, the hosted WebBrowser control and
// the message loop that lets the view pre-translate its messages.
#pragma once

#include "framework/win32/win32_api.h"

#include <string>
#include <vector>

#include "framework/backend.h"

class Win32Backend final : public FrameworkBackend {
public:
    // Initialises OLE on this thread and installs itself; the destructor
    // destroys whatever windows are left, uninstalls and uninitialises.
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    bool CreateFrame(CFrameWnd& frame, const CREATESTRUCT& cs) override;
    bool CreateView(CHtmlView& view, CFrameWnd& frame) override;
    bool GetWindowPlacement(CFrameWnd& frame, FramePlacement& placement) override;
    bool SetWindowPlacement(CFrameWnd& frame, const FramePlacement& placement) override;
    void ShowWindow(CFrameWnd& frame, int showCommand) override;
    void UpdateWindow(CFrameWnd& frame) override;
    void RemoveMenu(CFrameWnd& frame) override;
    void SetWindowText(CFrameWnd& frame, const std::string& text) override;
    std::string GetWindowText(CFrameWnd& frame) override;
    void DestroyWindow(CWnd& window) override;
    void PostClose(CFrameWnd& frame) override;
    void Navigate2(CHtmlView& view, const std::string& url) override;
    bool PreTranslateDefault(CHtmlView& view, WindowMessage& msg) override;
    int RunMessageLoop(CWinApp& app) override;
    int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned style) override;
    bool GetSaveFileName(CWnd* owner, const SaveFileRequest& request, std::string& path) override;
    short GetKeyState(int virtualKey) override;

private:
    // Offers a queued message to the view it is addressed to; true when the
    // view swallowed it.
    bool PreTranslate(MSG& message);

    bool oleInitialized_ = false;
    std::vector<CFrameWnd*> frames_;
    std::vector<CHtmlView*> views_;
    // The queued message being pre-translated, for the parts a
    // WindowMessage does not carry (window, time, cursor position).
    const MSG* pending_ = nullptr;
};

// The window that owns a dialog shown for a framework window: the frame's
// own window, or the frame a view sits in; null when there is none.
HWND DialogOwnerOf(CWnd* window);
