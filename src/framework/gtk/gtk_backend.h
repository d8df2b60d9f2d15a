// The framework backend of the Linux build: each frame is a GtkWindow with
// the resource's menu bar and icon, each view a WebKitWebView over the
// frame's client area. GDK input meant for the view goes through the view's
// pre-translation before GTK hands it on, as queued messages do on Windows.
#pragma once

#include <memory>
#include <vector>

#include "framework/backend.h"

struct NativeWindow;

class GtkBackend final : public FrameworkBackend {
public:
    // Installs itself; the destructor uninstalls it.
    GtkBackend();
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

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
    bool SleepUnlessEnded(std::uint32_t ms) override;
    int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned style) override;
    bool GetSaveFileName(CWnd* owner, const SaveFileRequest& request, std::string& path) override;
    short GetKeyState(int virtualKey) override;

private:
    // The framework window points at the record; the backend owns it.
    void Keep(CWnd& window, std::unique_ptr<NativeWindow> record);

    std::vector<std::unique_ptr<NativeWindow>> windows_;
};

// The code the program ends with, from main once the framework has returned
// it: a display lost after that ends the process with it, the exit
// processing being done.
void NoteExitCode(int code);
