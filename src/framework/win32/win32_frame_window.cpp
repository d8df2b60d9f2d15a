#include "framework/win32/win32_frame_window.h"

#include <new>
#include <string>

#include "framework/win32/win32_html_view.h"

namespace {

// One window class per resource id: the class carries the icon.
bool RegisterFrameClass(const std::string& className, int resourceId, WNDPROC procedure)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExA(instance, className.c_str(), &windowClass)) return true;
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // Shared icons belong to the system; none is a plain default icon.
    windowClass.hIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(resourceId), IMAGE_ICON, 0, 0,
                                                      LR_DEFAULTSIZE | LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(resourceId), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.c_str();
    return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

std::unique_ptr<FrameWindow> FrameWindow::Create(CFrameWnd& frame, const CREATESTRUCT& cs)
{
    const std::string className = "LarkspanFrame" + std::to_string(cs.resourceId);
    if (!RegisterFrameClass(className, cs.resourceId, &FrameWindow::WindowProc)) return nullptr;
    std::unique_ptr<FrameWindow> owner(new (std::nothrow) FrameWindow(frame));
    if (!owner) return nullptr;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Owned by the window from creation on, destroyed with it; none when the
    // module has no menu of that id.
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(cs.resourceId));
    // The view covers the whole client area: the frame never paints under it.
    const DWORD style = (cs.overlapped ? WS_OVERLAPPEDWINDOW : WS_POPUPWINDOW | WS_CAPTION) | WS_CLIPCHILDREN;
    owner->window_ = CreateWindowExA(0, className.c_str(), cs.caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu, instance, owner.get());
    if (!owner->window_) {
        if (menu) DestroyMenu(menu);
        return nullptr;
    }
    return owner;
}

FrameWindow::~FrameWindow()
{
    if (!window_) return;
    // Nothing reaches the framework's frame once it lets go of its window.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

LRESULT CALLBACK FrameWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_DESTROY) {
        // The frame is the application's main window: without it the program ends.
        PostQuitMessage(0);
    }
    auto* self = reinterpret_cast<FrameWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            if (CHtmlView* view = self->frame_.GetActiveView()) {
                if (HtmlViewHost* host = HostOf(*view)) host->FitToParent();
            }
        }
        return 0;
    case WM_SETFOCUS:
        if (CHtmlView* view = self->frame_.GetActiveView()) {
            if (HtmlViewHost* host = HostOf(*view)) {
                SetFocus(host->Window());
                return 0;
            }
        }
        break;
    case WM_QUERYENDSESSION:
        // Nothing here asks the user to save anything: the session may end.
        return TRUE;
    case WM_ENDSESSION:
        // The process is torn down once this returns: the exit processing
        // (waiting for the products, removing the work folder) runs first.
        self->frame_.OnEndSession(wParam != FALSE);
        return 0;
    case WM_CLOSE:
        // The framework's close of the main window: the view and the frame go
        // (this object with them), and the loop ends on WM_DESTROY.
        self->frame_.DestroyWindow();
        return 0;
    case WM_NCDESTROY:
        self->window_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
