/*
 * Implements the container side of the hosted browser control: one reference-counted object
 * answers the control's client-site, in-place site, in-place frame and event-sink queries, and
 * hands out its HostUiHandler member for IDocHostUIHandler. Most site and frame methods accept the
 * call and do nothing, because the view has no toolbars, menus or status bar to share. Of the
 * browser events, only BeforeNavigate2 is acted on. Its arguments are unwrapped from VARIANTs into
 * strings and flags and passed to the view, and the view's cancel decision is written back through
 * the by-reference flag. After Detach, GetWindow fails, CanInPlaceActivate declines and navigation
 * events are ignored.
 */
#include "framework/win32/browser_site.h"

#include <new>

#include "framework/win32/win32_text.h"

namespace {

// Event arguments come by reference, sometimes a reference to a reference
// (the post data); follow them to the value.
const VARIANT* ValueOf(const VARIANT* argument)
{
    // Follows at most four by-reference steps. A longer chain returns a by-reference variant,
    // which matches none of the types the callers accept, so they give their empty result. A null
    // pvarVal ends the loop with null, which the callers also check.
    for (int depth = 0; argument && depth < 4; ++depth) {
        if (argument->vt != (VT_BYREF | VT_VARIANT)) return argument;
        argument = argument->pvarVal;
    }
    return argument;
}

std::string TextOf(const VARIANT& argument)
{
    const VARIANT* value = ValueOf(&argument);
    if (!value) return {};
    // A string is read either directly or through one more reference; any other type, or a null
    // by-reference pointer, gives an empty string.
    if (value->vt == VT_BSTR) return AnsiFromBstr(value->bstrVal);
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) return AnsiFromBstr(*value->pbstrVal);
    return {};
}

unsigned FlagsOf(const VARIANT& argument)
{
    const VARIANT* value = ValueOf(&argument);
    if (!value) return 0;
    // The flags are taken the same way as text: a direct or by-reference VT_I4, with 0 for
    // anything else.
    if (value->vt == VT_I4) return static_cast<unsigned>(value->lVal);
    if (value->vt == (VT_BYREF | VT_I4) && value->plVal) return static_cast<unsigned>(*value->plVal);
    return 0;
}

// Posted form data arrives as a byte array; kept as its bytes.
std::string BytesOf(const VARIANT& argument)
{
    const VARIANT* value = ValueOf(&argument);
    // Only a byte SAFEARRAY is read, and its bounds come from dimension 1; for bounds 0..9 the
    // result holds 10 bytes.
    if (!value || value->vt != (VT_ARRAY | VT_UI1) || !value->parray) return {};
    SAFEARRAY* array = value->parray;
    LONG lower = 0;
    LONG upper = -1;
    // Reversed bounds mean an empty array, which gives an empty string rather than a negative
    // length.
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        upper < lower)
        return {};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return {};
    // The bytes are copied while the array is locked by SafeArrayAccessData, and the array is
    // unlocked only after the copy.
    std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(upper - lower + 1));
    SafeArrayUnaccessData(array);
    return bytes;
}

}  // namespace

// The creator owns the first reference; because the destructor is private, it must give that
// reference up with Release rather than delete.
BrowserSite::BrowserSite(HWND window, CHtmlView& view) : window_(window), view_(&view) {}

// Only the pointers are cleared; the count is untouched, so the object lives until the control's
// last Release.
void BrowserSite::Detach()
{
    window_ = nullptr;
    view_ = nullptr;
}

// ---- IUnknown ---------------------------------------------------------------

HRESULT STDMETHODCALLTYPE BrowserSite::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is answered through the IOleClientSite base, so every IUnknown query yields the
    // same pointer. Each successful answer, the handler member included, adds one reference to
    // this object's single count.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
        *object = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame))
        *object = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_DWebBrowserEvents2))
        *object = static_cast<IDispatch*>(this);
    else if (IsEqualIID(riid, IID_IDocHostUIHandler))
        *object = static_cast<IDocHostUIHandler*>(&uiHandler_);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE BrowserSite::AddRef()
{
    // One count covers every interface here and the handler member, whose AddRef and Release
    // forward to this object.
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE BrowserSite::Release()
{
    const LONG left = InterlockedDecrement(&references_);
    // The count was set to 1 at construction, so it reaches zero only after the creator's own
    // Release. The value returned afterwards is the local copy, not a member.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// ---- IOleClientSite ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE BrowserSite::SaveObject()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::GetContainer(IOleContainer** container)
{
    if (container) *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE BrowserSite::ShowObject()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnShowWindow(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

// ---- IOleWindow -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE BrowserSite::GetWindow(HWND* window)
{
    if (!window) return E_POINTER;
    *window = window_;
    // Once detached, this still writes null to the out parameter but reports failure.
    return window_ ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// ---- IOleInPlaceSite ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE BrowserSite::CanInPlaceActivate()
{
    // S_FALSE after Detach keeps the control from activating into a window that has been cut off.
    return window_ ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnInPlaceActivate()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnUIActivate()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                        LPRECT position, LPRECT clip,
                                                        LPOLEINPLACEFRAMEINFO frameInfo)
{
    // The caller receives this object as the frame, with a reference added that it must release.
    if (!frame || !document || !position || !clip || !frameInfo) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;  // no separate document window: the view is the frame's only content
    RECT client{};
    // The position and the clip are both the whole client area: a client of 800×600 gives
    // {0,0,800,600} for each. Once detached, both are empty.
    if (window_) GetClientRect(window_, &client);
    *position = client;
    *clip = client;
    frameInfo->fMDIApp = FALSE;
    // The frame handle is the top-level window above the view, not the view's own child window.
    frameInfo->hwndFrame = window_ ? GetAncestor(window_, GA_ROOT) : nullptr;
    frameInfo->haccel = nullptr;  // the frame has no shortcuts of its own
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::Scroll(SIZE)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnUIDeactivate(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnInPlaceDeactivate()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::DiscardUndoState()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::DeactivateAndUndo()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::OnPosRectChange(LPCRECT)
{
    // The control always fills the view; the view sizes it when it is resized.
    return S_OK;
}

// ---- IOleInPlaceUIWindow / IOleInPlaceFrame: no tools, menus or status bar ----

HRESULT STDMETHODCALLTYPE BrowserSite::GetBorder(LPRECT)
{
    // Refusing border space means the control never places toolbars around itself.
    return INPLACE_E_NOTOOLSPACE;
}

HRESULT STDMETHODCALLTYPE BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

HRESULT STDMETHODCALLTYPE BrowserSite::SetBorderSpace(LPCBORDERWIDTHS)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::SetMenu(HMENU, HOLEMENU, HWND)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::RemoveMenus(HMENU)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::SetStatusText(LPCOLESTR)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::EnableModeless(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::TranslateAccelerator(LPMSG, WORD)
{
    // S_FALSE: the frame translates no keys, so the control handles them itself.
    return S_FALSE;
}

// ---- IDispatch: browser events -------------------------------------------------

HRESULT STDMETHODCALLTYPE BrowserSite::GetTypeInfoCount(UINT* count)
{
    // With no type information, callers must invoke the sink by DISPID.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                              EXCEPINFO*, UINT*)
{
    // Every other event, and a call without parameters, is acknowledged with S_OK and has no
    // effect.
    if (id != DISPID_BEFORENAVIGATE2 || !params) return S_OK;
    // The view's handler may tear the control down; stay alive until it returns.
    AddRef();
    HRESULT result = S_OK;
    // Exceptions from the view end here and become HRESULTs.
    try {
        OnBeforeNavigate2(*params);
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        // Nothing may unwind into the control's own code.
        result = DISP_E_EXCEPTION;
    }
    // If the control dropped its references during the handler, this Release deletes the object;
    // after that, only the local result is used.
    Release();
    return result;
}

void BrowserSite::OnBeforeNavigate2(const DISPPARAMS& params)
{
    // Arguments come last first: the browser object, address, flags, target
    // frame name, post data, headers, cancel.
    if (!view_ || params.cArgs != 7 || !params.rgvarg) return;
    const VARIANT* arguments = params.rgvarg;
    const VARIANT& cancelArgument = arguments[0];
    // Cancelling is possible only when the flag arrives as a by-reference VARIANT_BOOL; otherwise
    // the view's answer is dropped.
    VARIANT_BOOL* cancelFlag =
        cancelArgument.vt == (VT_BYREF | VT_BOOL) ? cancelArgument.pboolVal : nullptr;

    const std::string url = TextOf(arguments[5]);
    const unsigned flags = FlagsOf(arguments[4]);
    const std::string targetFrame = TextOf(arguments[3]);
    const std::string postData = BytesOf(arguments[2]);
    const std::string headers = TextOf(arguments[1]);

    // The view starts from the flag's current value, so a cancel that is already set reaches it as
    // true.
    bool cancel = cancelFlag && *cancelFlag != VARIANT_FALSE;
    view_->OnBeforeNavigate2(url, flags, targetFrame, postData, headers, cancel);
    if (cancelFlag) *cancelFlag = cancel ? VARIANT_TRUE : VARIANT_FALSE;
}
