// What the win32 backend keeps behind a framework window's `native` pointer:
// the frame's window, or the view's window with its browser control. Deleting
// it destroys the window and releases everything it holds.
#pragma once

class NativeWindow {
public:
    NativeWindow() = default;
    virtual ~NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
};
