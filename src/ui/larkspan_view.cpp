#include "ui/larkspan_view.h"

#include "app/larkspan_app.h"
#include "app/user_messages.h"
#include "launch/launch_product.h"
#include "page/sentinel.h"
#include "res/message_texts.h"
#include "ui/query_fields.h"

namespace {
CLarkspanView* currentBrowserView = nullptr;
bool controlKeyFlag = false;
}  // namespace

CLarkspanView::CLarkspanView()
{
    currentBrowserView = this;
}

CLarkspanView::~CLarkspanView()
{
    if (currentBrowserView == this) currentBrowserView = nullptr;
}

CLarkspanView* CurrentBrowserView()
{
    return currentBrowserView;
}

bool ControlKeyFlag()
{
    return controlKeyFlag;
}

void ResetControlKeyFlag()
{
    controlKeyFlag = false;
}

void CLarkspanView::OnBeforeNavigate2(const std::string& url, unsigned, const std::string&, const std::string&,
                                      const std::string&, bool& cancel)
{
    // Exact: any other address, however close, is the page's own business.
    if (AddressWithoutQuery(url) != kSentinelAction) return;
    cancel = true;

    const std::string item = QueryFieldOf(url, "item");
    const std::string exitText = QueryFieldOf(url, "exit");
    const std::string extractText = QueryFieldOf(url, "extract");

    auto* app = dynamic_cast<CLarkspanApp*>(AfxGetApp());
    if (!app) return;
    // Remembered whatever happens next, for the form at the next start.
    app->WriteProfileInt(kSettingsSection, "ExitOnSel", exitText.empty() ? 0 : 1);
    app->WriteProfileString(kSettingsSection, "LastUsed", item);

    if (item.empty()) {
        ShowStopMessage(kMsgNoProductSelected);
        return;
    }
    const bool extraction = !extractText.empty();
    const std::string path = app->ExtractProduct(item, extraction);
    // An extraction has said its piece; only an activation goes on.
    if (!path.empty() && !extraction) LaunchProduct(path, !exitText.empty());
}

bool CLarkspanView::PreTranslateMessage(WindowMessage& msg)
{
    switch (msg.message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return true;
    case WM_KEYDOWN:
        if (msg.wParam == VK_CONTROL) {
            controlKeyFlag = true;
        } else if (controlKeyFlag && AfxGetKeyState(VK_CONTROL) >= 0) {
            // Ctrl went up while another window had the keyboard, so its
            // key-up never came here: without this the keyboard would stay
            // dead until the user happened to press Ctrl in the view again.
            controlKeyFlag = false;
        }
        if (controlKeyFlag) return true;  // never translated: no character either
        break;
    case WM_KEYUP:
        if (msg.wParam == VK_CONTROL) controlKeyFlag = false;
        break;  // the key-up itself goes on
    default:
        break;
    }
    return CHtmlView::PreTranslateMessage(msg);
}
