/*
 * A backend without a display. It installs itself as the framework's backend for its lifetime and
 * logs each call. It keeps the caption, menu, show state and visibility that a real window would
 * hold. Failures are forced through failCreateFrame, failCreateView and failGetPlacement.
 * MessageBox and GetSaveFileName take scripted answers from queues, and RunMessageLoop runs onRun
 * in place of a loop.
 */
#include "framework/headless/headless_backend.h"

#include "platform/platform.h"

namespace {
// Only their addresses matter: they give each native pointer a non-null value that DestroyWindow
// compares against to tell a frame from a view.
int frameToken;
int viewToken;
}  // namespace

HeadlessBackend::HeadlessBackend()
{
    AfxInstallBackend(this);
}

HeadlessBackend::~HeadlessBackend()
{
    AfxInstallBackend(nullptr);
}

// The log entry comes before the failure check, so a forced failure still shows as attempted; on
// failure frame.native is left untouched.
bool HeadlessBackend::CreateFrame(CFrameWnd& frame, const CREATESTRUCT& cs)
{
    log.push_back("CreateFrame " + cs.caption);
    if (failCreateFrame) return false;
    frame.native = &frameToken;
    frame_ = &frame;
    frameExists = true;
    caption = cs.caption;
    hasMenu = !cs.menuItems.empty();
    menuText = hasMenu ? cs.menuItems.front() : "";
    iconId = cs.resourceId;
    return true;
}

bool HeadlessBackend::CreateView(CHtmlView& v, CFrameWnd&)
{
    log.push_back("CreateView");
    if (failCreateView) return false;
    v.native = &viewToken;
    view = &v;
    viewExists = true;
    return true;
}

bool HeadlessBackend::GetWindowPlacement(CFrameWnd&, FramePlacement& placement)
{
    log.push_back("GetWindowPlacement");
    if (failGetPlacement) return false;
    // SW_SHOW is not a placement state, so it is reported as SW_SHOWNORMAL.
    placement.showCmd = showState == SW_SHOW ? SW_SHOWNORMAL : showState;
    return true;
}

bool HeadlessBackend::SetWindowPlacement(CFrameWnd&, const FramePlacement& placement)
{
    log.push_back("SetWindowPlacement " + std::to_string(placement.showCmd));
    showState = placement.showCmd;
    visible = placement.showCmd != SW_HIDE;
    return true;
}

void HeadlessBackend::ShowWindow(CFrameWnd&, int showCommand)
{
    log.push_back("ShowWindow " + std::to_string(showCommand));
    // SW_SHOW keeps the current state, as on Windows.
    if (showCommand != SW_SHOW) showState = showCommand;
    else if (showState == SW_HIDE) showState = SW_SHOWNORMAL;
    visible = showCommand != SW_HIDE;
}

void HeadlessBackend::UpdateWindow(CFrameWnd&)
{
    log.push_back("UpdateWindow");
}

void HeadlessBackend::RemoveMenu(CFrameWnd&)
{
    log.push_back("RemoveMenu");
    hasMenu = false;
    menuText.clear();
}

void HeadlessBackend::SetWindowText(CFrameWnd&, const std::string& text)
{
    log.push_back("SetWindowText " + text);
    caption = text;
}

std::string HeadlessBackend::GetWindowText(CFrameWnd&)
{
    return caption;
}

void HeadlessBackend::DestroyWindow(CWnd& window)
{
    if (window.native == &frameToken) {
        log.push_back("DestroyWindow frame");
        frame_ = nullptr;
        frameExists = false;
        visible = false;
    } else if (window.native == &viewToken) {
        log.push_back("DestroyWindow view");
        viewExists = false;
        view = nullptr;
    }
    window.native = nullptr;
}

void HeadlessBackend::PostClose(CFrameWnd&)
{
    log.push_back("PostClose");
    closeRequested = true;
}

void HeadlessBackend::Navigate2(CHtmlView&, const std::string& url)
{
    log.push_back("Navigate2 " + url);
    FireNavigation(url);
}

// Returns true when the view cancelled; with no view nothing can cancel, and the URL is recorded.
bool HeadlessBackend::FireNavigation(const std::string& url)
{
    bool cancel = false;
    if (view) view->OnBeforeNavigate2(url, 0, {}, {}, {}, cancel);
    if (!cancel) navigations.push_back(url);
    return cancel;
}

bool HeadlessBackend::SendMessage(unsigned message, std::uintptr_t wParam)
{
    WindowMessage msg;
    msg.message = message;
    msg.wParam = wParam;
    // False without a view, so a message sent before CreateView or after DestroyWindow is never
    // handled.
    return view && view->PreTranslateMessage(msg);
}

bool HeadlessBackend::PreTranslateDefault(CHtmlView&, WindowMessage& msg)
{
    // Records what reached the control and reports it unhandled.
    passedToControl.push_back(msg);
    return false;
}

int HeadlessBackend::RunMessageLoop(CWinApp&)
{
    log.push_back("RunMessageLoop");
    if (onRun) onRun(*this);
    return 0;
}

int HeadlessBackend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                                unsigned style)
{
    boxes.push_back({text, caption, style, owner != nullptr && owner == frame_});
    // Scripted answers are used first, in order. Once they run out, a Yes/No box answers its
    // default button (IdNo when MbDefButton2 is set, else IdYes), and every other style answers
    // IdOk.
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    if ((style & MbButtonMask) == MbYesNo) return (style & MbDefMask) == MbDefButton2 ? IdNo : IdYes;
    return IdOk;
}

bool HeadlessBackend::GetSaveFileName(CWnd*, const SaveFileRequest& request, std::string& path)
{
    saveDialogs.push_back(request);
    if (savePaths.empty()) return false;
    path = savePaths.front();
    savePaths.pop_front();
    // An empty scripted path counts as a cancelled dialog, though path is still set to it.
    return !path.empty();
}

short HeadlessBackend::GetKeyState(int virtualKey)
{
    // Only keys present in keysDown and set to true read as down.
    const auto found = keysDown.find(virtualKey);
    return found != keysDown.end() && found->second ? static_cast<short>(0x8000) : 0;
}
