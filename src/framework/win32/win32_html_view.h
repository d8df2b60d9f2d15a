// The HTML view on Windows: a child window of the frame that hosts the
// WebBrowser control in place over its whole client area, reports the
// control's before-navigate event to the view and tears it all down again.
#pragma once

#include "framework/win32/win32_api.h"

#include <memory>
#include <string>

#include "framework/afx.h"
#include "framework/win32/browser_site.h"
#include "framework/win32/com_ptr.h"
#include "framework/win32/native_window.h"

class HtmlViewHost final : public NativeWindow {
public:
    // Null when the window or the control cannot be had; whatever was made
    // by then is released.
    static std::unique_ptr<HtmlViewHost> Create(CHtmlView& view, HWND parent);
    ~HtmlViewHost() override;

    HWND Window() const { return window_; }
    IWebBrowser2* Browser() const { return browser_.Get(); }

    // True when the control took the navigation request.
    bool Navigate2(const std::string& url);
    // Offers a keyboard message to the control's in-place active object
    // (Tab between the page's fields, the page's own keys); true when the
    // control has handled it and it must not be dispatched.
    bool TranslateAccelerator(MSG& message);
    // Fits the window, and the control with it, into the parent's client area.
    void FitToParent();

private:
    HtmlViewHost() = default;
    bool Embed(CHtmlView& view);
    void ResizeControl();
    void UIActivate();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    ComPtr<BrowserSite> site_;
    ComPtr<IOleObject> oleObject_;
    ComPtr<IOleInPlaceObject> inPlaceObject_;
    ComPtr<IOleInPlaceActiveObject> activeObject_;
    ComPtr<IWebBrowser2> browser_;
    ComPtr<IConnectionPoint> events_;
    DWORD eventsCookie_ = 0;
};

// The host behind a view's `native` pointer (null when it has none).
inline HtmlViewHost* HostOf(const CHtmlView& view)
{
    return static_cast<HtmlViewHost*>(static_cast<NativeWindow*>(view.native));
}
