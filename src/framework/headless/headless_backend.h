// A framework backend without windows, for unit tests: it records every frame
// operation, keeps the state a real window would have, and lets a test fire
// navigations and messages at the view.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/backend.h"

class HeadlessBackend final : public FrameworkBackend {
public:
    // Installs itself; the destructor uninstalls.
    HeadlessBackend();
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    // Every operation asked for, in order ("ShowWindow 5", "Navigate2 <url>", ...).
    std::vector<std::string> log;

    // The state of the one frame.
    bool frameExists = false;
    bool viewExists = false;
    bool visible = false;
    bool hasMenu = false;
    bool closeRequested = false;
    int showState = SW_HIDE;
    std::string caption;
    std::string menuText;
    int iconId = 0;
    std::vector<std::string> navigations;  // addresses let through to the control
    CHtmlView* view = nullptr;

    // Message boxes shown so far, and the answers to give (front first); with
    // none queued the default button answers.
    struct Box {
        std::string text;
        std::string caption;
        unsigned style;
        bool ownedByFrame;  // owned by the main window
    };
    std::vector<Box> boxes;
    const std::vector<Box>& Boxes() const { return boxes; }
    std::deque<int> answers;

    // Save dialogs shown so far, and the paths to answer with (front first);
    // an empty path, or none queued, is Cancel.
    std::vector<SaveFileRequest> saveDialogs;
    std::deque<std::string> savePaths;

    // Keys held down, for GetKeyState.
    std::map<int, bool> keysDown;

    // Failures to simulate.
    bool failCreateFrame = false;
    bool failCreateView = false;
    bool failGetPlacement = false;

    // Runs inside the message loop, as if the user were there.
    std::function<void(HeadlessBackend&)> onRun;

    // A navigation started by the page: goes through the view's hook first.
    // Returns true when the view cancelled it.
    bool FireNavigation(const std::string& url);
    // A message queued for the view; returns true when the view swallowed it.
    bool SendMessage(unsigned message, std::uintptr_t wParam = 0);
    // Messages that reached the base pre-translation.
    std::vector<WindowMessage> passedToControl;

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
    CFrameWnd* frame_ = nullptr;
};
