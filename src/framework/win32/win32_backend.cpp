/*
 * Binds the framework's windows to Win32 windows. Each CFrameWnd or CHtmlView created here gets a
 * FrameWindow or HtmlViewHost behind its native pointer and stays listed in frames_ or views_
 * until DestroyWindow deletes it. Frame operations look up the frame's HWND and do nothing, or
 * return false, when it has none. The message loop offers each message aimed at a view's window or
 * its children to that view, and keeps the real MSG in pending_ so keys handed back through
 * PreTranslateDefault reach the control intact. Construction initialises OLE and installs the
 * backend; destruction destroys the remaining windows before undoing both.
 */
#include "framework/win32/win32_backend.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/win32/win32_frame_window.h"
#include "framework/win32/win32_html_view.h"

namespace {

template <typename T>
void Forget(std::vector<T*>& list, const CWnd& window)
{
    // Removes every entry at this window's address; a window that is not listed leaves the list
    // unchanged.
    list.erase(std::remove(list.begin(), list.end(), &window), list.end());
}

HWND FrameHandle(const CFrameWnd& frame)
{
    const FrameWindow* window = FrameWindowOf(frame);
    return window ? window->Window() : nullptr;
}

}  // namespace

// A frame owns dialogs through its own window and a view through its top-level ancestor; a null
// pointer or any other window type gives no owner.
HWND DialogOwnerOf(CWnd* window)
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(window)) return FrameHandle(*frame);
    if (auto* view = dynamic_cast<CHtmlView*>(window)) {
        const HtmlViewHost* host = HostOf(*view);
        // A dialog is owned by a top-level window, not by a child.
        return host && host->Window() ? GetAncestor(host->Window(), GA_ROOT) : nullptr;
    }
    return nullptr;
}

Win32Backend::Win32Backend()
{
    // OleUninitialize is called later only when this initialisation succeeded, keeping the two
    // calls paired.
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    AfxInstallBackend(this);
}

Win32Backend::~Win32Backend()
{
    // Views before their frames; each DestroyWindow takes its window off the lists.
    while (!views_.empty()) DestroyWindow(*views_.back());
    while (!frames_.empty()) DestroyWindow(*frames_.back());
    AfxInstallBackend(nullptr);
    if (oleInitialized_) OleUninitialize();
}

bool Win32Backend::CreateFrame(CFrameWnd& frame, const CREATESTRUCT& cs)
{
    // A frame that already has a native window is refused, so a second create cannot replace and
    // leak the first.
    if (frame.native) return false;
    std::unique_ptr<FrameWindow> window = FrameWindow::Create(frame, cs);
    if (!window) return false;
    frames_.push_back(&frame);
    // Ownership moves into native; only DestroyWindow deletes it.
    frame.native = static_cast<NativeWindow*>(window.release());
    return true;
}

bool Win32Backend::CreateView(CHtmlView& view, CFrameWnd& frame)
{
    HWND parent = FrameHandle(frame);
    // A view needs its frame's window as a parent, so it can be created only after the frame.
    if (view.native || !parent) return false;
    std::unique_ptr<HtmlViewHost> host = HtmlViewHost::Create(view, parent);
    if (!host) return false;
    views_.push_back(&view);
    view.native = static_cast<NativeWindow*>(host.release());
    return true;
}

bool Win32Backend::GetWindowPlacement(CFrameWnd& frame, FramePlacement& placement)
{
    HWND window = FrameHandle(frame);
    if (!window) return false;
    WINDOWPLACEMENT current{};
    // GetWindowPlacement requires the length field to be set before the call.
    current.length = sizeof current;
    if (!::GetWindowPlacement(window, &current)) return false;
    placement.showCmd = static_cast<int>(current.showCmd);
    return true;
}

bool Win32Backend::SetWindowPlacement(CFrameWnd& frame, const FramePlacement& placement)
{
    HWND window = FrameHandle(frame);
    if (!window) return false;
    // Only the show state is the program's; the rest stays as it is.
    WINDOWPLACEMENT current{};
    current.length = sizeof current;
    if (!::GetWindowPlacement(window, &current)) return false;
    current.showCmd = static_cast<UINT>(placement.showCmd);
    // The placement read back may carry flags; clearing them means only the new show state is
    // applied.
    current.flags = 0;
    return ::SetWindowPlacement(window, &current) != FALSE;
}

void Win32Backend::ShowWindow(CFrameWnd& frame, int showCommand)
{
    if (HWND window = FrameHandle(frame)) ::ShowWindow(window, showCommand);
}

void Win32Backend::UpdateWindow(CFrameWnd& frame)
{
    if (HWND window = FrameHandle(frame)) ::UpdateWindow(window);
}

void Win32Backend::RemoveMenu(CFrameWnd& frame)
{
    HWND window = FrameHandle(frame);
    if (!window) return;
    HMENU menu = GetMenu(window);
    if (!menu) return;
    // A menu taken off its window is no longer destroyed with it.
    SetMenu(window, nullptr);
    DestroyMenu(menu);
}

void Win32Backend::SetWindowText(CFrameWnd& frame, const std::string& text)
{
    if (HWND window = FrameHandle(frame)) SetWindowTextA(window, text.c_str());
}

std::string Win32Backend::GetWindowText(CFrameWnd& frame)
{
    HWND window = FrameHandle(frame);
    if (!window) return {};
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return {};
    // The buffer gets one extra character for the terminator. For a length of 5, 6 characters are
    // allocated, and the string is then cut to the 5 actually copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void Win32Backend::DestroyWindow(CWnd& window)
{
    // A window without a native part is skipped, so destroying twice does nothing.
    if (!window.native) return;
    Forget(views_, window);
    Forget(frames_, window);
    // Cleared before the window goes: its destruction may call back into the framework.
    auto* native = static_cast<NativeWindow*>(std::exchange(window.native, nullptr));
    delete native;
}

void Win32Backend::PostClose(CFrameWnd& frame)
{
    if (HWND window = FrameHandle(frame)) PostMessageA(window, WM_CLOSE, 0, 0);
}

void Win32Backend::Navigate2(CHtmlView& view, const std::string& url)
{
    if (HtmlViewHost* host = HostOf(view)) host->Navigate2(url);
}

bool Win32Backend::PreTranslateDefault(CHtmlView& view, WindowMessage& msg)
{
    // Only keyboard messages are handed back to the control; everything else is reported as not
    // handled.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    HtmlViewHost* host = HostOf(view);
    if (!host) return false;
    MSG message{};
    // Inside PreTranslate, the real message keeps its window, time and cursor position. Called
    // from anywhere else, the message is built aimed at the view's window with the current message
    // time.
    if (pending_) {
        message = *pending_;
    } else {
        message.hwnd = host->Window();
        message.time = GetMessageTime();
    }
    message.message = msg.message;
    message.wParam = msg.wParam;
    message.lParam = msg.lParam;
    return host->TranslateAccelerator(message);
}

bool Win32Backend::PreTranslate(MSG& message)
{
    if (!message.hwnd) return false;
    for (CHtmlView* view : views_) {
        const HtmlViewHost* host = HostOf(*view);
        HWND viewWindow = host ? host->Window() : nullptr;
        // The first view whose window is the target, or an ancestor of it, decides; the loop never
        // offers a message to a second view.
        if (!viewWindow || (message.hwnd != viewWindow && !IsChild(viewWindow, message.hwnd))) continue;

        WindowMessage offered;
        offered.message = message.message;
        offered.wParam = message.wParam;
        offered.lParam = message.lParam;
        // The outer pending_ is saved and restored, so a message loop nested inside the view's
        // handler leaves the outer message intact.
        const MSG* outer = std::exchange(pending_, &message);
        const bool swallowed = view->PreTranslateMessage(offered);
        pending_ = outer;
        if (swallowed) return true;
        // A handler may rewrite the message before it goes on.
        message.message = offered.message;
        message.wParam = offered.wParam;
        message.lParam = offered.lParam;
        return false;
    }
    return false;
}

int Win32Backend::RunMessageLoop(CWinApp&)
{
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // WM_QUIT ends the loop with its wParam as the exit code; a GetMessage error ends it with
        // -1.
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return -1;
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int Win32Backend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned style)
{
    // Our style bits are the MB_ values themselves. MB_SETFOREGROUND: the box
    // comes to the front even while another program has the focus.
    return MessageBoxA(DialogOwnerOf(owner), text.c_str(), caption.c_str(), style | MB_SETFOREGROUND);
}

short Win32Backend::GetKeyState(int virtualKey)
{
    // The Win32 state is passed through unchanged; its high bit is set while the key is down.
    return ::GetKeyState(virtualKey);
}
