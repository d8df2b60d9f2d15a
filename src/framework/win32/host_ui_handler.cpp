#include "framework/win32/host_ui_handler.h"

HRESULT STDMETHODCALLTYPE HostUiHandler::QueryInterface(REFIID riid, void** object)
{
    return owner_.QueryInterface(riid, object);
}

ULONG STDMETHODCALLTYPE HostUiHandler::AddRef()
{
    return owner_.AddRef();
}

ULONG STDMETHODCALLTYPE HostUiHandler::Release()
{
    return owner_.Release();
}

// S_FALSE: the host showed no menu of its own, so the control shows its own
// (for the context-menu key; the view keeps right clicks from the control).
HRESULT STDMETHODCALLTYPE HostUiHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::GetHostInfo(DOCHOSTUIINFO* info)
{
    if (!info) return E_POINTER;
    if (info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
    info->dwFlags = kHostFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
}

// S_FALSE: the host has no user interface of its own to show; the control's
// own is shown.
HRESULT STDMETHODCALLTYPE HostUiHandler::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                                IOleInPlaceFrame*, IOleInPlaceUIWindow*)
{
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::HideUI()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::UpdateUI()
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::EnableModeless(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::OnDocWindowActivate(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::OnFrameWindowActivate(BOOL)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE HostUiHandler::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL)
{
    return S_OK;
}

// S_FALSE: not handled here; the control translates the key itself.
HRESULT STDMETHODCALLTYPE HostUiHandler::TranslateAccelerator(LPMSG, const GUID*, DWORD)
{
    return S_FALSE;
}

// No key of the host's own: the control reads the user's settings.
HRESULT STDMETHODCALLTYPE HostUiHandler::GetOptionKeyPath(LPOLESTR* key, DWORD)
{
    if (key) *key = nullptr;
    return S_FALSE;
}

// The control keeps its own drop target.
HRESULT STDMETHODCALLTYPE HostUiHandler::GetDropTarget(IDropTarget*, IDropTarget** replacement)
{
    if (replacement) *replacement = nullptr;
    return E_NOTIMPL;
}

// Pages see no window.external object, as with a site without a handler.
HRESULT STDMETHODCALLTYPE HostUiHandler::GetExternal(IDispatch** external)
{
    if (external) *external = nullptr;
    return S_FALSE;
}

// Addresses go on as they are.
HRESULT STDMETHODCALLTYPE HostUiHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated)
{
    if (translated) *translated = nullptr;
    return S_FALSE;
}

// Clipboard and drag-and-drop data go on as they are.
HRESULT STDMETHODCALLTYPE HostUiHandler::FilterDataObject(IDataObject*, IDataObject** replacement)
{
    if (replacement) *replacement = nullptr;
    return S_FALSE;
}
