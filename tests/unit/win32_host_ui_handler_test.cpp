// The browser control's host questions, answered by the view's site: the
// host is DPI-aware, and every other answer leaves the control to do what it
// does for a site without a handler.
#ifdef _WIN32

#include "framework/win32/win32_api.h"

#include <gtest/gtest.h>

#include "framework/afx.h"
#include "framework/win32/browser_site.h"
#include "framework/win32/com_ptr.h"

namespace {

class HostUiHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site = new BrowserSite(nullptr, view);
        // The control finds the handler the way it finds every interface of
        // its site.
        ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)), S_OK);
        ASSERT_NE(handler, nullptr);
    }
    void TearDown() override
    {
        if (handler) handler->Release();
        site->Release();
    }

    CHtmlView view;
    BrowserSite* site = nullptr;
    IDocHostUIHandler* handler = nullptr;
};

TEST_F(HostUiHandlerTest, IsPartOfTheSiteItselfAsComRequires)
{
    IUnknown* fromSite = nullptr;
    IUnknown* fromHandler = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSite)), S_OK);
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromHandler)), S_OK);
    EXPECT_EQ(fromSite, fromHandler);
    IOleClientSite* clientSite = nullptr;
    ASSERT_EQ(handler->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&clientSite)), S_OK);
    EXPECT_EQ(clientSite, static_cast<IOleClientSite*>(site));
    clientSite->Release();
    fromHandler->Release();
    fromSite->Release();
    // The handler's references are the site's: one more now, one fewer after.
    const ULONG before = site->AddRef();
    handler->AddRef();
    EXPECT_EQ(site->AddRef(), before + 2);
    site->Release();
    handler->Release();
    EXPECT_EQ(site->Release(), before - 1);
}

TEST_F(HostUiHandlerTest, HostInfoAddsDpiAwarenessToTheControlsDefaults)
{
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    info.dwFlags = 0xFFFFFFFFu;  // whatever was there before does not count
    ASSERT_EQ(handler->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags & DOCHOSTUIFLAG_DPI_AWARE, static_cast<DWORD>(DOCHOSTUIFLAG_DPI_AWARE));
    EXPECT_EQ(info.dwFlags & ~static_cast<DWORD>(DOCHOSTUIFLAG_DPI_AWARE), HostUiHandler::kControlDefaultFlags);
    // Nothing that would change a page or the control: no dialogs, scroll
    // bars, borders, scripts, text selection or theme taken away.
    for (DWORD flag : {DOCHOSTUIFLAG_DIALOG, DOCHOSTUIFLAG_DISABLE_SCRIPT_INACTIVE, DOCHOSTUIFLAG_NO3DBORDER,
                       DOCHOSTUIFLAG_SCROLL_NO, DOCHOSTUIFLAG_NOTHEME, DOCHOSTUIFLAG_DISABLE_UNTRUSTEDPROTOCOL}) {
        EXPECT_EQ(info.dwFlags & flag, 0u) << std::hex << flag;
    }
    EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT));
    EXPECT_EQ(info.pchHostCss, nullptr);
    EXPECT_EQ(info.pchHostNS, nullptr);

    EXPECT_EQ(handler->GetHostInfo(nullptr), E_POINTER);
}

// Each answer is the one that tells the control to go its own way: a menu,
// an accelerator, a drop target, an external object, an address or data the
// host has not taken over. Out-parameters come back empty.
TEST_F(HostUiHandlerTest, EveryOtherAnswerLeavesTheControlItsDefault)
{
    POINT at{1, 1};
    EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(handler->ShowUI(DOCHOSTUITYPE_BROWSE, nullptr, nullptr, nullptr, nullptr), S_FALSE);
    MSG message{};
    message.message = WM_KEYDOWN;
    message.wParam = 'P';
    EXPECT_EQ(handler->TranslateAccelerator(&message, nullptr, 0), S_FALSE);
    for (HRESULT result : {handler->HideUI(), handler->UpdateUI(), handler->EnableModeless(TRUE),
                           handler->OnDocWindowActivate(TRUE), handler->OnFrameWindowActivate(TRUE),
                           handler->ResizeBorder(nullptr, nullptr, TRUE)}) {
        EXPECT_EQ(result, S_OK);
    }

    auto* const junk = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234));
    LPOLESTR key = static_cast<LPOLESTR>(junk);
    EXPECT_EQ(handler->GetOptionKeyPath(&key, 0), S_FALSE);
    EXPECT_EQ(key, nullptr);
    IDropTarget* dropTarget = static_cast<IDropTarget*>(junk);
    EXPECT_EQ(handler->GetDropTarget(nullptr, &dropTarget), E_NOTIMPL);
    EXPECT_EQ(dropTarget, nullptr);
    IDispatch* external = static_cast<IDispatch*>(junk);
    EXPECT_EQ(handler->GetExternal(&external), S_FALSE);
    EXPECT_EQ(external, nullptr);
    wchar_t address[] = L"file:///C:/index.html";
    LPWSTR translated = static_cast<LPWSTR>(junk);
    EXPECT_EQ(handler->TranslateUrl(0, address, &translated), S_FALSE);
    EXPECT_EQ(translated, nullptr);
    IDataObject* data = static_cast<IDataObject*>(junk);
    EXPECT_EQ(handler->FilterDataObject(nullptr, &data), S_FALSE);
    EXPECT_EQ(data, nullptr);
}

}  // namespace

#endif  // _WIN32
