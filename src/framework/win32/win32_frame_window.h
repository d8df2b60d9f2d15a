// The frame on Windows: an overlapped top-level window with the menu and icon
// of its resource id, whose client area the view fills. Closing it destroys
// the framework's frame (view first) and ends the message loop; the end of the
// session goes to the framework's frame before the window answers.
#pragma once

#include "framework/win32/win32_api.h"

#include <memory>

#include "framework/afx.h"
#include "framework/win32/native_window.h"

class FrameWindow final : public NativeWindow {
public:
    // Null when the window cannot be created.
    static std::unique_ptr<FrameWindow> Create(CFrameWnd& frame, const CREATESTRUCT& cs);
    ~FrameWindow() override;

    HWND Window() const { return window_; }

private:
    explicit FrameWindow(CFrameWnd& frame) : frame_(frame) {}

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CFrameWnd& frame_;
    HWND window_ = nullptr;
};

// The frame window behind a frame's `native` pointer (null when it has none).
inline FrameWindow* FrameWindowOf(const CFrameWnd& frame)
{
    return static_cast<FrameWindow*>(static_cast<NativeWindow*>(frame.native));
}
