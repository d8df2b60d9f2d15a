// The small application framework the program's classes derive from: an
// application object with start-up and exit hooks and a message loop, a
// single-document template, a frame window, a document and an HTML view.
// Public operations forward to the backend of this build (win32, gtk, or the
// headless one of the unit tests); the virtuals are the hooks a program
// overrides.
#pragma once

#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/window_messages.h"

class CDocument;
class CFrameWnd;
class CHtmlView;
class CWinApp;

// The framework's caption decoration, default document name and failure text.
inline constexpr char kUntitled[] = "Untitled";
inline constexpr char kFailedToCreateEmptyDocument[] = "Failed to create empty document.";

// Window data the backend keeps for a framework window.
class CWnd {
public:
    virtual ~CWnd();
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Owned by the backend, released by its DestroyWindow.
    void* native = nullptr;
};

// What a frame is created with; the creation hook may change it.
struct CREATESTRUCT {
    std::string caption;
    int resourceId = 0;                  // the program's menu and icon resources; 0: none
    std::vector<std::string> menuItems;  // the menu bar's items, for backends without menu resources
    bool overlapped = true;              // caption, system menu, thick frame, minimise/maximise boxes
};

// Save-dialog flags, valued as their Windows counterparts.
#ifndef OFN_OVERWRITEPROMPT
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
#endif

// What a save dialog shows and asks.
struct SaveFileRequest {
    struct FileType {
        std::string label;    // "PDF Files (*.pdf)"
        std::string pattern;  // "*.pdf"
    };
    std::string title;
    std::string defaultFileName;
    std::string defaultExtension;  // as the program gives it; backends add it to a bare name
    std::vector<FileType> fileTypes;
    unsigned flags = 0;            // OFN_*
};

class CDocument {
public:
    virtual ~CDocument() = default;
    // New-document initialisation: the document takes the default name.
    virtual bool OnNewDocument();
    // Storing or loading the document's data.
    virtual void Serialize(bool storing);

    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

private:
    std::string title_;
};

class CFrameWnd : public CWnd {
public:
    // The window-creation hook: may adjust the parameters; false stops creation.
    virtual bool PreCreateWindow(CREATESTRUCT& cs);

    bool GetWindowPlacement(FramePlacement& placement);
    bool SetWindowPlacement(const FramePlacement& placement);
    void ShowWindow(int showCommand);
    void UpdateWindow();
    // Takes the menu bar away for good.
    void RemoveMenu();
    void SetWindowText(const std::string& text);
    std::string GetWindowText();
    void DestroyWindow();
    // Asks the frame to close, as a posted WM_CLOSE: handled by the message loop.
    void PostClose();

    // The session is ending (the user logs off, the system shuts down), or,
    // with ending false, its end was called off. The system ends the process
    // as soon as the main window has answered, so the main window runs the
    // application's exit processing here, before it answers.
    virtual void OnEndSession(bool ending);

    CHtmlView* GetActiveView() const { return view_.get(); }

private:
    friend class CSingleDocTemplate;
    std::unique_ptr<CHtmlView> view_;
};

class CHtmlView : public CWnd {
public:
    // Navigates the browser control to an address (a local path is a file).
    void Navigate2(const std::string& url, unsigned flags = 0, const std::string& targetFrame = {},
                   const std::string& headers = {}, const std::string& postData = {});

    // Before each navigation; setting cancel stops it.
    virtual void OnBeforeNavigate2(const std::string& url, unsigned flags, const std::string& targetFrame,
                                   const std::string& postData, const std::string& headers, bool& cancel);
    // Each queued message for the view or the control inside it, before
    // dispatch; true swallows it. The base hands keys to the control.
    virtual bool PreTranslateMessage(WindowMessage& msg);
    virtual void OnInitialUpdate();
};

// The common file dialog in save mode, owned by a window (the main window
// when none is given). Open mode is not used by any program of ours.
class CFileDialog {
public:
    // filter: "label|pattern|label|pattern||", as the framework writes it.
    CFileDialog(const std::string& defaultExtension, const std::string& fileName, unsigned flags,
                const std::string& filter, CWnd* parent = nullptr);

    // IdOk when the user chose a file, IdCancel otherwise.
    int DoModal();
    // The full path chosen (after IdOk).
    const std::string& GetPathName() const { return path_; }

    SaveFileRequest m_ofn;  // the title and anything else may be set before DoModal

private:
    CWnd* parent_;
    std::string path_;
};

// Label and pattern pairs of a "label|pattern|...||" filter.
std::vector<SaveFileRequest::FileType> ParseFileDialogFilter(const std::string& filter);

// The program's resources that the framework shows: the template string
// (frame title, document name, ...) and the frame's menu bar items, both
// under the template's resource id.
struct CDocTemplateResources {
    int resourceId = 0;
    std::string templateString;
    std::vector<std::string> menuItems;
};

// Binds a document, a frame and a view class under one resource id.
class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CHtmlView>()>;

    CSingleDocTemplate(CDocTemplateResources resources, DocumentFactory document, FrameFactory frame,
                       ViewFactory view);

    // The creation sequence of the one new document: document, frame, view,
    // new-document initialisation, initial update, frame shown. Null (after
    // the framework's message) when any part cannot be made.
    CFrameWnd* OpenNewDocument(int showCommand);

    CDocument* GetDocument() const { return document_.get(); }

private:
    CDocTemplateResources resources_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    std::unique_ptr<CDocument> document_;
    std::unique_ptr<CFrameWnd> frame_;
};

// What the command line asks for; with no arguments, a new document.
struct CCommandLineInfo {
    enum Command { FileNew, FileNothing };
    Command shellCommand = FileNew;
};

class CWinApp {
public:
    // appName: the application name until SetAppName (the program's
    // application-title string). The one application object registers itself.
    explicit CWinApp(const std::string& appName);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up: true runs the message loop, false ends the program.
    virtual bool InitInstance();
    // The framework's own exit processing; returns the exit code.
    virtual int ExitInstance();

    // The message loop until the main window closes, then the exit processing.
    int Run();
    // ExitInstance the first time only; later calls return its exit code.
    // The end of the session may run the exit processing before the message
    // loop ends, or a failed start returns; it must not run twice.
    int ExitInstanceOnce();

    // The framework's 3-D styling of dialog controls; nothing to do on
    // today's systems, so it always reports success.
    bool Enable3dControlsStatic() { return true; }

    void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
    void ParseCommandLine(CCommandLineInfo& info);
    bool ProcessShellCommand(const CCommandLineInfo& info);

    // Application name, settings location and access (see application.h).
    void SetAppName(const std::string& name);
    const std::string& GetAppName() const;
    // The name the application was created with, used until SetAppName.
    const std::string& GetDefaultAppName() const { return defaultAppName_; }
    void SetRegistryKey(const std::string& key);
    void SetProfileName(const std::string& profile);
    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue);
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

    CFrameWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    int m_argc = 0;
    char** m_argv = nullptr;

private:
    std::string defaultAppName_;
    std::unique_ptr<CSingleDocTemplate> template_;
    bool exitProcessed_ = false;
    int exitCode_ = 0;
};

// The application object and its main window (null before there is one).
CWinApp* AfxGetApp();
CFrameWnd* AfxGetMainWnd();

// GetKeyState: a virtual key's state as of the last input message taken from
// the queue; negative (the 0x8000 bit) while the key is down.
short AfxGetKeyState(int virtualKey);

// The framework's entry: start-up, then the message loop or the failed-start
// path (main window destroyed, ExitInstance). Returns the exit code.
int AfxWinMain(CWinApp& app, int argc, char** argv, int showCommand);

// Told to end from outside (a signal, the display gone, the session's end):
// the exit processing then ends the program promptly and waits for nothing.
// Noting it is safe in a signal handler.
void AfxNoteEndedFromOutside();
bool AfxEndedFromOutside();
void AfxForgetEndedFromOutside();  // unit tests
// Sleeps up to ms milliseconds, less once the program is told to end from
// outside; true when it has been (at once when it was before).
bool AfxSleepUnlessEnded(std::uint32_t ms);
