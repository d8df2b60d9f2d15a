/*
 * Hosts the WebBrowser control inside a child window of the frame. Create registers the window
 * class, makes the child window the size of the parent's client area, and Embed then creates the
 * control, makes the BrowserSite its client site, activates it in place and subscribes the site to
 * the control's DWebBrowserEvents2. The window procedure finds the host through GWLP_USERDATA,
 * which is set from the creation parameter on WM_NCCREATE, and keeps the control's rectangles and
 * focus in step with the window. The destructor undoes these steps in reverse, dropping the event
 * subscription before the control is closed.
 */
#include "framework/win32/win32_html_view.h"

#include <new>

#include "framework/win32/win32_text.h"

namespace {

constexpr char kViewClassName[] = "LarkspanHtmlView";

// Registers the class only when the module lacks it, so later views reuse the first registration;
// true when the class exists afterwards.
bool RegisterViewClass(WNDPROC procedure)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (GetClassInfoExA(instance, kViewClassName, &windowClass)) return true;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kViewClassName;
    return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

std::unique_ptr<HtmlViewHost> HtmlViewHost::Create(CHtmlView& view, HWND parent)
{
    if (!parent || !RegisterViewClass(&HtmlViewHost::WindowProc)) return nullptr;
    std::unique_ptr<HtmlViewHost> host(new (std::nothrow) HtmlViewHost);
    if (!host) return nullptr;

    RECT client{};
    GetClientRect(parent, &client);
    // The host goes in as the creation parameter, so WindowProc can store it on WM_NCCREATE and
    // messages sent during creation already reach the host.
    host->window_ = CreateWindowExA(0, kViewClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                    0, 0, client.right - client.left, client.bottom - client.top, parent, nullptr,
                                    GetModuleHandleA(nullptr), host.get());
    // Returning null here drops the unique_ptr, whose destructor releases whatever Embed had
    // acquired and destroys the window.
    if (!host->window_ || !host->Embed(view)) return nullptr;
    return host;
}

bool HtmlViewHost::Embed(CHtmlView& view)
{
    BrowserSite* site = new (std::nothrow) BrowserSite(window_, view);
    if (!site) return false;
    // The same site object serves as the control's client site and, below, as its event sink.
    site_ = ComPtr<BrowserSite>::Adopt(site);
    IOleClientSite* clientSite = static_cast<IOleClientSite*>(site);

    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                oleObject_.PutVoid())))
        return false;
    if (FAILED(oleObject_->SetClientSite(clientSite))) return false;

    RECT client{};
    GetClientRect(window_, &client);
    // In-place activation makes this window the control's parent and its client rectangle the
    // control's area.
    if (FAILED(oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, window_, &client)))
        return false;
    if (FAILED(oleObject_->QueryInterface(IID_IWebBrowser2, browser_.PutVoid()))) return false;
    if (FAILED(oleObject_->QueryInterface(IID_IOleInPlaceObject, inPlaceObject_.PutVoid()))) return false;
    // Without it keys still reach the page's window, only Tab and the like do not.
    oleObject_->QueryInterface(IID_IOleInPlaceActiveObject, activeObject_.PutVoid());

    ComPtr<IConnectionPointContainer> points;
    if (FAILED(oleObject_->QueryInterface(IID_IConnectionPointContainer, points.PutVoid()))) return false;
    if (FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, events_.Put()))) return false;
    // The cookie is reset so that the destructor does not Unadvise a subscription that never took.
    if (FAILED(events_->Advise(static_cast<IDispatch*>(site), &eventsCookie_))) {
        eventsCookie_ = 0;
        return false;
    }
    // Sizes the control to the window now, since no WM_SIZE has reached the host since creation.
    ResizeControl();
    return true;
}

HtmlViewHost::~HtmlViewHost()
{
    // Events first, so that nothing reaches the view while the control goes.
    if (events_ && eventsCookie_) events_->Unadvise(eventsCookie_);
    events_.Reset();
    if (site_) site_->Detach();
    activeObject_.Reset();
    if (inPlaceObject_) inPlaceObject_->InPlaceDeactivate();
    inPlaceObject_.Reset();
    browser_.Reset();
    if (oleObject_) {
        oleObject_->Close(OLECLOSE_NOSAVE);
        oleObject_->SetClientSite(nullptr);
    }
    oleObject_.Reset();
    site_.Reset();
    if (window_) {
        // With the user data cleared, messages sent during DestroyWindow, WM_NCDESTROY included,
        // get default handling and never touch this half-destroyed host.
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

bool HtmlViewHost::Navigate2(const std::string& url)
{
    if (!browser_) return false;
    const std::wstring wide = WideFromAnsi(url);
    OwnedVariant address;
    address.value.vt = VT_BSTR;
    // The explicit length keeps any embedded NULs; OwnedVariant frees the BSTR through
    // VariantClear when the call returns.
    address.value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!address.value.bstrVal) return false;
    OwnedVariant none;  // no flags, target frame, post data or headers
    // The view's before-navigate handler runs inside this call and may tear
    // this host down: the call keeps its own reference to the control.
    ComPtr<IWebBrowser2> browser = Share(browser_);
    return SUCCEEDED(browser->Navigate2(&address.value, &none.value, &none.value, &none.value, &none.value));
}

bool HtmlViewHost::TranslateAccelerator(MSG& message)
{
    if (!activeObject_) return false;
    ComPtr<IOleInPlaceActiveObject> activeObject = Share(activeObject_);
    // Only S_OK counts as handled; S_FALSE or an error lets the message go on to normal dispatch.
    return activeObject->TranslateAccelerator(&message) == S_OK;
}

void HtmlViewHost::FitToParent()
{
    HWND parent = window_ ? GetParent(window_) : nullptr;
    if (!parent) return;
    RECT client{};
    GetClientRect(parent, &client);
    // A change of size sends WM_SIZE to this window, whose handler calls ResizeControl, so the
    // control follows the window.
    MoveWindow(window_, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
}

void HtmlViewHost::ResizeControl()
{
    if (!inPlaceObject_) return;
    RECT client{};
    GetClientRect(window_, &client);
    // The same rectangle for position and clipping makes the control fill the window and be cut to
    // it.
    inPlaceObject_->SetObjectRects(&client, &client);
}

void HtmlViewHost::UIActivate()
{
    if (!oleObject_ || !site_) return;
    RECT client{};
    GetClientRect(window_, &client);
    oleObject_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(site_.Get()), 0, window_, &client);
}

LRESULT CALLBACK HtmlViewHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Before WM_NCCREATE, and after the destructor clears the user data, there is no host and
    // messages get default handling.
    auto* host = reinterpret_cast<HtmlViewHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (host) {
        switch (message) {
        case WM_SIZE:
            host->ResizeControl();
            return 0;
        case WM_SETFOCUS:
            // Focus belongs to the page: the control takes it when it is UI-active.
            host->UIActivate();
            return 0;
        case WM_NCDESTROY:
            // Cleared so that the destructor does not destroy a window that is already gone.
            host->window_ = nullptr;
            break;
        default:
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
