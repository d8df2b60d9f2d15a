// The win32 framework backend under Wine: real windows, the real WebBrowser
// control and the real message loop. Wine renders no page, so everything here
// rests on what happens before a page would load: the before-navigate event,
// its cancel flag, and the messages the loop offers to the view.
#ifdef _WIN32

#include "framework/win32/win32_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/afx.h"
#include "framework/win32/com_ptr.h"
#include "framework/win32/win32_backend.h"
#include "framework/win32/win32_frame_window.h"
#include "framework/win32/win32_html_view.h"
#include "res/resource_strings.h"

namespace {

constexpr char kSentinelAddress[] = "http://larkspan.invalid/activate?item=X";

// Counts the control's events, to see whether a navigation went on after
// the view's hook had its say.
class EventCounter final : public IDispatch {
public:
    std::vector<DISPID> seen;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack and outlives its advise.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        seen.push_back(id);
        return S_OK;
    }

    // Events after the before-navigate event that only a navigation which
    // went ahead produces.
    int NavigationsAfterwards() const
    {
        int count = 0;
        for (DISPID id : seen) {
            if (id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_NAVIGATEERROR || id == DISPID_DOCUMENTCOMPLETE ||
                id == DISPID_DOWNLOADBEGIN)
                ++count;
        }
        return count;
    }
};

// A view that records what the framework hands it.
class RecordingView final : public CHtmlView {
public:
    struct Navigation {
        std::string url;
        bool cancelOnArrival = false;
    };
    std::vector<Navigation> navigations;
    bool cancel = true;

    std::vector<WindowMessage> offered;
    unsigned swallowMessage = 0;  // offered messages of this kind are swallowed
    CFrameWnd* closeOnMessage = nullptr;
    unsigned closeMessage = 0;

    void OnBeforeNavigate2(const std::string& url, unsigned, const std::string&, const std::string&,
                           const std::string&, bool& cancelFlag) override
    {
        navigations.push_back({url, cancelFlag});
        if (cancel) cancelFlag = true;
    }

    bool PreTranslateMessage(WindowMessage& msg) override
    {
        offered.push_back(msg);
        if (closeOnMessage && msg.message == closeMessage) closeOnMessage->PostClose();
        if (swallowMessage && msg.message == swallowMessage) return true;
        return CHtmlView::PreTranslateMessage(msg);
    }
};

// Runs the thread's messages for a while, as a message loop would.
void Pump(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

// A stuck loop fails the test instead of hanging the run.
void CALLBACK EndStuckLoop(HWND, UINT, UINT_PTR, DWORD)
{
    PostQuitMessage(99);
}

// The framework's own creation sequence on the real backend: document, frame
// from resource 128, the view inside it, shown.
class Win32BackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = docTemplate.OpenNewDocument(SW_SHOWNORMAL);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetActiveView(), nullptr);
        view = static_cast<RecordingView*>(frame->GetActiveView());
    }

    void TearDown() override
    {
        if (counterPoint) counterPoint->Unadvise(counterCookie);
        counterPoint.Reset();
        if (frame) frame->DestroyWindow();
        Pump(20);  // takes the quit message the frame's end posted
    }

    HWND FrameHandle() const { return FrameWindowOf(*frame) ? FrameWindowOf(*frame)->Window() : nullptr; }
    HWND ViewHandle() const { return HostOf(*view) ? HostOf(*view)->Window() : nullptr; }

    // Advises a counter of the control's events for the rest of the test.
    void Listen(EventCounter& counter)
    {
        ComPtr<IConnectionPointContainer> points;
        ASSERT_TRUE(SUCCEEDED(
            HostOf(*view)->Browser()->QueryInterface(IID_IConnectionPointContainer, points.PutVoid())));
        ASSERT_TRUE(SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, counterPoint.Put())));
        ASSERT_TRUE(SUCCEEDED(counterPoint->Advise(&counter, &counterCookie)));
    }

    // Runs the backend's loop until the frame closes; a stuck loop ends with 99.
    int RunLoop()
    {
        CWinApp app{kAppTitleString};
        const UINT_PTR timer = SetTimer(nullptr, 0, 10000, EndStuckLoop);
        const int code = backend.RunMessageLoop(app);
        KillTimer(nullptr, timer);
        return code;
    }

    // Declared first, destroyed last: the windows go before it.
    Win32Backend backend;
    CSingleDocTemplate docTemplate{CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {kLoadingMenuItem}}, [] { return std::make_unique<CDocument>(); },
                                   [] { return std::make_unique<CFrameWnd>(); },
                                   [] { return std::make_unique<RecordingView>(); }};
    CFrameWnd* frame = nullptr;
    RecordingView* view = nullptr;
    ComPtr<IConnectionPoint> counterPoint;
    DWORD counterCookie = 0;
};

TEST_F(Win32BackendTest, TheNewDocumentsFrameIsShownWithItsDecoratedCaptionMenuAndView)
{
    EXPECT_TRUE(IsWindowVisible(FrameHandle()));
    EXPECT_EQ(frame->GetWindowText(), std::string(kUntitled) + " - Larkspan");
    EXPECT_NE(GetMenu(FrameHandle()), nullptr);
    EXPECT_EQ(GetParent(ViewHandle()), FrameHandle());
    EXPECT_TRUE(IsWindowVisible(ViewHandle()));
}

TEST_F(Win32BackendTest, BeforeNavigateReportsTheAddressAndItsCancelStopsTheNavigation)
{
    EventCounter counter;
    Listen(counter);

    view->Navigate2(kSentinelAddress);
    Pump(300);

    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0].url, kSentinelAddress);
    EXPECT_FALSE(view->navigations[0].cancelOnArrival);
    EXPECT_EQ(counter.NavigationsAfterwards(), 0) << "a cancelled navigation went on";
}

TEST_F(Win32BackendTest, ANavigationLeftAloneGoesAhead)
{
    EventCounter counter;
    Listen(counter);
    view->cancel = false;

    view->Navigate2("http://larkspan.invalid/other.html");
    for (int i = 0; i < 50 && counter.NavigationsAfterwards() == 0; ++i) Pump(100);

    ASSERT_EQ(view->navigations.size(), 1u);
    EXPECT_EQ(view->navigations[0].url, "http://larkspan.invalid/other.html");
    EXPECT_GT(counter.NavigationsAfterwards(), 0) << "the navigation never went ahead";
}

TEST_F(Win32BackendTest, EveryNavigationReachesTheHookInOrder)
{
    std::vector<std::string> addresses = {
        "http://larkspan.invalid/activate?item=My+Tool&exit=on",
        "http://larkspan.invalid/activate?item=A%26B&extract=on",
        "http://larkspan.invalid/activate",
    };
    // 8-bit text in the ANSI code page, both ways.
    if (GetACP() == 1252) addresses.push_back("http://larkspan.invalid/activate?item=Caf\xE9");
    for (const std::string& address : addresses) view->Navigate2(address);
    Pump(100);

    ASSERT_EQ(view->navigations.size(), addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(view->navigations[i].url, addresses[i]);
}

TEST_F(Win32BackendTest, TheViewFillsTheFrameAndFollowsItsSize)
{
    for (const SIZE size : {SIZE{500, 400}, SIZE{640, 520}}) {
        MoveWindow(FrameHandle(), 10, 10, size.cx, size.cy, TRUE);
        RECT frameClient{};
        RECT viewRect{};
        GetClientRect(FrameHandle(), &frameClient);
        GetClientRect(ViewHandle(), &viewRect);
        EXPECT_EQ(viewRect.right, frameClient.right);
        EXPECT_EQ(viewRect.bottom, frameClient.bottom);
    }
}

TEST_F(Win32BackendTest, FrameOperations)
{
    backend.SetWindowText(*frame, "Harbour Lights");
    EXPECT_EQ(backend.GetWindowText(*frame), "Harbour Lights");
    char caption[64] = {};
    GetWindowTextA(FrameHandle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Harbour Lights");

    const LONG style = GetWindowLongA(FrameHandle(), GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

    FramePlacement placement;
    ASSERT_TRUE(backend.GetWindowPlacement(*frame, placement));
    EXPECT_EQ(placement.showCmd, SW_SHOWNORMAL);
    placement.showCmd = SW_SHOWMAXIMIZED;
    ASSERT_TRUE(backend.SetWindowPlacement(*frame, placement));
    EXPECT_TRUE(IsZoomed(FrameHandle()));
    EXPECT_TRUE(IsWindowVisible(FrameHandle()));
    ASSERT_TRUE(backend.GetWindowPlacement(*frame, placement));
    EXPECT_EQ(placement.showCmd, SW_SHOWMAXIMIZED);
}

TEST_F(Win32BackendTest, TheFrameCarriesMenuAndIcon128UntilTheMenuIsRemoved)
{
    HMENU menu = GetMenu(FrameHandle());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    char text[32] = {};
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, kLoadingMenuItem);
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(ID_FILE_PRINT));
    EXPECT_NE(GetClassLongPtrA(FrameHandle(), GCLP_HICON), 0u);

    backend.RemoveMenu(*frame);
    EXPECT_EQ(GetMenu(FrameHandle()), nullptr);
    EXPECT_FALSE(IsMenu(menu)) << "the removed menu was not destroyed";
    backend.RemoveMenu(*frame);  // nothing left to remove
    EXPECT_EQ(GetMenu(FrameHandle()), nullptr);
}

TEST_F(Win32BackendTest, DestroyingReleasesTheWindowsAndLaterCallsDoNothing)
{
    HWND frameWindow = FrameHandle();
    HWND viewWindow = ViewHandle();
    frame->DestroyWindow();
    EXPECT_EQ(frame->native, nullptr);
    EXPECT_EQ(view->native, nullptr);
    EXPECT_FALSE(IsWindow(frameWindow));
    EXPECT_FALSE(IsWindow(viewWindow));

    view->Navigate2(kSentinelAddress);
    backend.SetWindowText(*frame, "gone");
    FramePlacement placement;
    EXPECT_FALSE(backend.GetWindowPlacement(*frame, placement));
    EXPECT_EQ(backend.GetWindowText(*frame), "");
    EXPECT_TRUE(view->navigations.empty());
}

// The loop offers the view every queued message for it or a window inside it,
// before translation; what the view swallows is never translated.
TEST_F(Win32BackendTest, TheLoopOffersTheViewItsMessagesBeforeTranslation)
{
    Pump(50);
    HWND inside = nullptr;
    ComPtr<IOleWindow> controlWindow;
    if (SUCCEEDED(HostOf(*view)->Browser()->QueryInterface(IID_IOleWindow, controlWindow.PutVoid())))
        controlWindow->GetWindow(&inside);
    if (!inside) inside = ViewHandle();

    constexpr UINT kEnd = WM_APP + 1;
    view->swallowMessage = WM_KEYDOWN;
    view->closeOnMessage = frame;
    view->closeMessage = kEnd;
    const LPARAM keyA = 1 | (0x1E << 16);
    PostMessageA(inside, WM_KEYDOWN, 'A', keyA);         // swallowed: no WM_CHAR may follow
    PostMessageA(FrameHandle(), WM_KEYDOWN, 'B', keyA);  // not the view's
    PostMessageA(ViewHandle(), WM_RBUTTONDOWN, 0, 0);
    PostMessageA(ViewHandle(), kEnd, 0, 0);  // the view then closes the frame

    EXPECT_EQ(RunLoop(), 0) << "the loop did not end with the frame";
    EXPECT_EQ(frame->native, nullptr);
    EXPECT_EQ(view->native, nullptr);
    std::vector<unsigned> kinds;
    std::vector<std::uintptr_t> keys;
    for (const WindowMessage& m : view->offered) {
        if (m.message == WM_KEYDOWN || m.message == WM_CHAR || m.message == WM_RBUTTONDOWN || m.message == kEnd)
            kinds.push_back(m.message);
        if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
    }
    EXPECT_EQ(kinds, (std::vector<unsigned>{WM_KEYDOWN, WM_RBUTTONDOWN, kEnd}));
    EXPECT_EQ(keys, (std::vector<std::uintptr_t>{'A'}));
}

TEST_F(Win32BackendTest, AMessageTheViewLetsThroughIsTranslatedAndDispatched)
{
    Pump(50);
    constexpr UINT kEnd = WM_APP + 2;
    view->closeOnMessage = frame;
    view->closeMessage = kEnd;
    PostMessageA(ViewHandle(), WM_KEYDOWN, 'A', 1 | (0x1E << 16));
    PostMessageA(ViewHandle(), kEnd, 0, 0);

    EXPECT_EQ(RunLoop(), 0);
    bool sawChar = false;
    for (const WindowMessage& m : view->offered) sawChar = sawChar || m.message == WM_CHAR;
    EXPECT_TRUE(sawChar) << "the key that went on was never translated";
}

}  // namespace

#endif  // _WIN32
