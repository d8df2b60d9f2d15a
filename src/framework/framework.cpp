/*
 * Implements the framework's classes as thin fronts on one installed backend: every window, view,
 * dialog, key-state and message-loop request goes through AfxBackend, which stops the process when
 * none is installed. One global pointer to the application object, set by its constructor, serves
 * AfxGetApp, AfxGetMainWnd and the message boxes. AfxWinMain stores the arguments and show command
 * and runs InitInstance; InitInstance normally reaches ProcessShellCommand, which has the single
 * template build document, frame and view. Run then drives the backend loop, and ExitInstanceOnce
 * makes sure exit processing runs once. A lock-free atomic flag records an end from outside for
 * the exit-time sleeps.
 */
#include "framework/afx.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "framework/application.h"
#include "framework/backend.h"
#include "platform/platform.h"

namespace {
// Not owned here; the installer keeps the backend alive for as long as it stays installed.
FrameworkBackend* installedBackend = nullptr;
CWinApp* theApp = nullptr;

// Field n of a newline-separated template string; empty when it has fewer.
std::string TemplateStringField(const std::string& templateString, int n)
{
    // Each pass skips past one newline. For "Title\nDoc\nX" with n 1, start becomes 6 and the next
    // newline is at 9, giving "Doc". For n 2 no newline follows, and npos minus start takes the
    // rest, "X".
    std::string::size_type start = 0;
    for (int i = 0; i < n; ++i) {
        start = templateString.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return templateString.substr(start, templateString.find('\n', start) - start);
}
}  // namespace

FrameworkBackend& AfxBackend()
{
    if (!installedBackend) {
        std::fputs("larkspan: no framework backend installed\n", stderr);
        std::abort();
    }
    return *installedBackend;
}

void AfxInstallBackend(FrameworkBackend* backend)
{
    installedBackend = backend;
}

short AfxGetKeyState(int virtualKey)
{
    return AfxBackend().GetKeyState(virtualKey);
}

CWnd::~CWnd()
{
    // Reads the pointer directly rather than through AfxBackend, so destroying a window with no
    // backend installed does nothing instead of aborting.
    if (native && installedBackend) installedBackend->DestroyWindow(*this);
}

// ---- document -------------------------------------------------------------

bool CDocument::OnNewDocument()
{
    // OpenNewDocument reads this title straight afterwards for the frame's caption.
    title_ = kUntitled;
    return true;
}

void CDocument::Serialize(bool) {}

// ---- frame ----------------------------------------------------------------

bool CFrameWnd::PreCreateWindow(CREATESTRUCT&)
{
    return true;
}

bool CFrameWnd::GetWindowPlacement(FramePlacement& placement)
{
    return AfxBackend().GetWindowPlacement(*this, placement);
}

bool CFrameWnd::SetWindowPlacement(const FramePlacement& placement)
{
    return AfxBackend().SetWindowPlacement(*this, placement);
}

void CFrameWnd::ShowWindow(int showCommand)
{
    AfxBackend().ShowWindow(*this, showCommand);
}

void CFrameWnd::UpdateWindow()
{
    AfxBackend().UpdateWindow(*this);
}

void CFrameWnd::RemoveMenu()
{
    AfxBackend().RemoveMenu(*this);
}

void CFrameWnd::SetWindowText(const std::string& text)
{
    AfxBackend().SetWindowText(*this, text);
}

std::string CFrameWnd::GetWindowText()
{
    return AfxBackend().GetWindowText(*this);
}

void CFrameWnd::DestroyWindow()
{
    // The view is a child of the frame and goes with it.
    if (view_ && view_->native) AfxBackend().DestroyWindow(*view_);
    // Runs after the view's destruction.
    if (native) AfxBackend().DestroyWindow(*this);
}

void CFrameWnd::PostClose()
{
    AfxBackend().PostClose(*this);
}

void CFrameWnd::OnEndSession(bool ending)
{
    // A session that goes on after all leaves the program untouched.
    if (!ending) return;
    // Noted before exit processing runs, so the exit sleeps that check the flag see it.
    AfxNoteEndedFromOutside();
    CWinApp* app = AfxGetApp();
    // Only the main frame's end runs exit processing; ExitInstanceOnce keeps the later Run from
    // repeating it.
    if (app && app->m_pMainWnd == this) app->ExitInstanceOnce();
}

// ---- HTML view ------------------------------------------------------------

void CHtmlView::Navigate2(const std::string& url, unsigned, const std::string&, const std::string&,
                          const std::string&)
{
    // Only the URL reaches the backend; flags, target, post data and headers are dropped.
    AfxBackend().Navigate2(*this, url);
}

void CHtmlView::OnBeforeNavigate2(const std::string&, unsigned, const std::string&, const std::string&,
                                  const std::string&, bool&)
{
}

bool CHtmlView::PreTranslateMessage(WindowMessage& msg)
{
    return AfxBackend().PreTranslateDefault(*this, msg);
}

void CHtmlView::OnInitialUpdate() {}

// ---- file dialog ----------------------------------------------------------

std::vector<SaveFileRequest::FileType> ParseFileDialogFilter(const std::string& filter)
{
    // "label|pattern|label|pattern||": pairs until an empty label.
    std::vector<SaveFileRequest::FileType> types;
    // For "Text|*.txt|All|*.*||", pairs are cut at 4/10 and 14/18, then at 19 the label is empty
    // and the loop stops. A final pattern without a closing bar runs to the end, and a label with
    // no bar is dropped.
    std::string::size_type at = 0;
    while (at < filter.size()) {
        const auto labelEnd = filter.find('|', at);
        if (labelEnd == std::string::npos || labelEnd == at) break;
        const auto patternEnd = filter.find('|', labelEnd + 1);
        const auto stop = patternEnd == std::string::npos ? filter.size() : patternEnd;
        types.push_back({filter.substr(at, labelEnd - at), filter.substr(labelEnd + 1, stop - labelEnd - 1)});
        at = stop + 1;
    }
    return types;
}

CFileDialog::CFileDialog(const std::string& defaultExtension, const std::string& fileName, unsigned flags,
                         const std::string& filter, CWnd* parent)
    : parent_(parent)
{
    m_ofn.defaultExtension = defaultExtension;
    m_ofn.defaultFileName = fileName;
    m_ofn.flags = flags;
    m_ofn.fileTypes = ParseFileDialogFilter(filter);
}

int CFileDialog::DoModal()
{
    // The main window serves as owner when no parent was given; with neither, the owner is null.
    CWnd* owner = parent_ ? parent_ : AfxGetMainWnd();
    // Cleared before each run so no earlier path is left in place.
    path_.clear();
    return AfxBackend().GetSaveFileName(owner, m_ofn, path_) ? IdOk : IdCancel;
}

// ---- single-document template --------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(CDocTemplateResources resources, DocumentFactory document,
                                       FrameFactory frame, ViewFactory view)
    : resources_(std::move(resources)),
      makeDocument_(std::move(document)),
      makeFrame_(std::move(frame)),
      makeView_(std::move(view))
{
}

CFrameWnd* CSingleDocTemplate::OpenNewDocument(int showCommand)
{
    // Every failed step ends here: the frame's native windows (view first) are destroyed, frame
    // and document are released, and the same stop message appears.
    const auto fail = [this]() -> CFrameWnd* {
        if (frame_) frame_->DestroyWindow();
        frame_.reset();
        document_.reset();
        AfxMessageBox(kFailedToCreateEmptyDocument, MbOk | MbIconStop);
        return nullptr;
    };

    // Order matters: document, frame object, native frame, view object, native view, and only then
    // the new document, so fail always has something consistent to tear down.
    document_ = makeDocument_();
    if (!document_) return fail();

    frame_ = makeFrame_();
    if (!frame_) return fail();
    // Field 0 of the template string is the frame title; a document titled "Report" under frame
    // title "Viewer" gets the caption "Report - Viewer".
    const std::string frameTitle = TemplateStringField(resources_.templateString, 0);
    CREATESTRUCT cs;
    cs.caption = frameTitle;
    cs.resourceId = resources_.resourceId;
    cs.menuItems = resources_.menuItems;
    // PreCreateWindow may change cs before the native frame is made; false from it fails the whole
    // document.
    if (!frame_->PreCreateWindow(cs) || !AfxBackend().CreateFrame(*frame_, cs)) return fail();

    frame_->view_ = makeView_();
    if (!frame_->view_ || !AfxBackend().CreateView(*frame_->view_, *frame_)) return fail();

    if (!document_->OnNewDocument()) return fail();

    frame_->view_->OnInitialUpdate();
    // The framework's decorated caption: document name, a spaced dash, frame title.
    frame_->SetWindowText(document_->GetTitle() + " - " + frameTitle);
    frame_->ShowWindow(showCommand);
    frame_->UpdateWindow();
    // The template keeps ownership; the caller gets a plain pointer that becomes the main window.
    return frame_.get();
}

// ---- application ----------------------------------------------------------

CWinApp::CWinApp(const std::string& appName) : defaultAppName_(appName)
{
    // The most recently constructed application is the one AfxGetApp returns.
    theApp = this;
}

CWinApp::~CWinApp()
{
    // Cleared only if no later application took the slot.
    if (theApp == this) theApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return theApp;
}

CFrameWnd* AfxGetMainWnd()
{
    return theApp ? theApp->m_pMainWnd : nullptr;
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    // The loop's own exit code is dropped; Run returns ExitInstance's code.
    AfxBackend().RunMessageLoop(*this);
    return ExitInstanceOnce();
}

int CWinApp::ExitInstanceOnce()
{
    // Marked first: whatever ExitInstance does cannot bring it back here.
    if (!std::exchange(exitProcessed_, true)) exitCode_ = ExitInstance();
    return exitCode_;
}

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate)
{
    template_ = std::move(docTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // Arguments mean nothing to this program: it always shows its own package.
    info.shellCommand = CCommandLineInfo::FileNew;
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    // Nothing to open counts as success, and no main window is made.
    if (info.shellCommand == CCommandLineInfo::FileNothing) return true;
    if (!template_) {
        AfxMessageBox(kFailedToCreateEmptyDocument, MbOk | MbIconStop);
        return false;
    }
    // A null result means the template failed and has already shown its message.
    m_pMainWnd = template_->OpenNewDocument(m_nCmdShow);
    return m_pMainWnd != nullptr;
}

void CWinApp::SetAppName(const std::string& name)
{
    // These members share the program-wide state, not state kept per application object.
    AfxSetAppName(name);
}

const std::string& CWinApp::GetAppName() const
{
    return AfxGetAppName();
}

void CWinApp::SetRegistryKey(const std::string& key)
{
    AfxSetRegistryKey(key);
}

void CWinApp::SetProfileName(const std::string& profile)
{
    AfxSetProfileName(profile);
}

int CWinApp::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue)
{
    return AfxGetProfileInt(section, entry, defaultValue);
}

bool CWinApp::WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return AfxWriteProfileInt(section, entry, value);
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& entry,
                                      const std::string& defaultValue)
{
    return AfxGetProfileString(section, entry, defaultValue);
}

bool CWinApp::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return AfxWriteProfileString(section, entry, value);
}

namespace {
std::atomic<bool> endedFromOutside{false};
static_assert(std::atomic<bool>::is_always_lock_free, "noted from a signal handler");
}  // namespace

void AfxNoteEndedFromOutside()
{
    // Only a store to a lock-free atomic, so a signal handler can call this.
    endedFromOutside.store(true);
}

bool AfxEndedFromOutside()
{
    return endedFromOutside.load();
}

void AfxForgetEndedFromOutside()
{
    // Clears the flag so a later sleep waits in full again.
    endedFromOutside.store(false);
}

namespace {
bool SleepThenLook(std::uint32_t ms)
{
    // An end noted before the call returns at once; one noted during the sleep is seen only when
    // the full ms have passed.
    if (AfxEndedFromOutside()) return true;
    Sys().Sleep(ms);
    return AfxEndedFromOutside();
}
}  // namespace

bool FrameworkBackend::SleepUnlessEnded(std::uint32_t ms)
{
    // The default for backends that cannot be woken while they sleep.
    return SleepThenLook(ms);
}

bool AfxSleepUnlessEnded(std::uint32_t ms)
{
    // Without a backend (the exit processing run on its own) nothing can
    // wake the sleep early.
    return installedBackend ? installedBackend->SleepUnlessEnded(ms) : SleepThenLook(ms);
}

int AfxWinMain(CWinApp& app, int argc, char** argv, int showCommand)
{
    app.m_argc = argc;
    app.m_argv = argv;
    app.m_nCmdShow = showCommand;
    if (!app.InitInstance()) {
        // InitInstance failed: any main window it made is destroyed, exit processing runs once,
        // and Run is never called.
        if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
        return app.ExitInstanceOnce();
    }
    return app.Run();
}
