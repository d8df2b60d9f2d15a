// The whole road of a product on the real win32 stack, driven from inside one
// process, for road_wine.sh. The program's own application object starts up
// as usual (branding, frame and view through the template with the real
// WebBrowser control, work folder, package, cleanup thread, message loop), on
// a package this driver writes: stand-in stub bytes with an index page and
// the launch probe as product "Probe.exe" behind them, dated 3 February 2001.
// The platform is the real one except for the module name, which names that
// package. Wine renders no page, so the driver submits the product form
// itself: it hands the view the form's address, as the page would.
//
//   larkspan_win32_road_driver activate FOLDER TITLE
//       item=Probe&exit=on: the probe is written to the work folder, started
//       through the shell and tracked, the frame closes, and exit processing
//       waits for the probe; the driver releases the probe once the cleanup
//       thread has looked at it twice while exit was waiting.
//   larkspan_win32_road_driver extract FOLDER TITLE TARGET
//       item=Probe&extract=on: the confirmation, the save dialog and the
//       success message are answered from outside (TARGET is the path the
//       save dialog is given); then one more navigation, left alone, whose
//       end closes the frame.
//   larkspan_win32_road_driver helper FOLDER TITLE
//       item=Starter&exit=on: the product is a batch file that starts a
//       helper (the launch probe, copied to FOLDER as Helper.exe) and ends at
//       once; the frame closes, and exit processing does not wait for the
//       helper, which runs from outside the work folder; the driver releases
//       the helper once exit processing is over.
//   larkspan_win32_road_driver session-end FOLDER TITLE
//       item=Probe (no exit): the probe runs, then another thread sends the
//       frame the messages of the user logging off while the probe still
//       runs; the end waits for nothing and leaves the folder the probe runs
//       from. Then it releases the probe and finally closes the frame.
//
//   larkspan_win32_road_driver package-activate PACKAGE
//   larkspan_win32_road_driver package-extract PACKAGE TARGET
//       The same road on a package the builder made (a Windows path), whose
//       product is named Probe with any extension: the program's blocks are
//       read from the package, which stays as it is. package-activate submits
//       item=Probe; a product of a type without a program is written to the
//       work folder, then the failure message is answered from outside.
//       package-extract is extract. Either way one more navigation then
//       closes the frame. The work copy is reported by its size alone, so
//       that a product of gigabytes never passes through this process.
//
// FOLDER (a Windows path) receives the package "Road Book.exe"; TITLE is its
// title, and with it where its settings go. Prints one "name=value" line per
// fact observed, most of them as exit processing begins, while the work
// folder is still there; road_wine.sh and session_end_wine.sh compare them.
// The exit code is the run's.
#include "framework/win32/win32_api.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/test_branding.h"
#include "framework/win32/com_ptr.h"
#include "framework/win32/win32_backend.h"
#include "framework/win32/win32_frame_window.h"
#include "framework/win32/win32_html_view.h"
#include "framework/win32/win32_text.h"
#include "package/block_layout.h"
#include "package/embedded_blocks.h"
#include "platform/forwarding_platform.h"
#include "ui/larkspan_view.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kActivate[] = "http://larkspan.invalid/activate?item=Probe&exit=on";
constexpr char kExtract[] = "http://larkspan.invalid/activate?item=Probe&extract=on";
constexpr char kActivateStay[] = "http://larkspan.invalid/activate?item=Probe";
constexpr char kActivateStarter[] = "http://larkspan.invalid/activate?item=Starter&exit=on";
// Not the form's address: the view lets it go ahead.
constexpr char kBarrier[] = "http://larkspan.invalid/after-extraction.html";
constexpr char kPackageName[] = "Road Book.exe";
constexpr char kIndexPage[] =
    "<html><head><title>ZEL_REPLACE_NAME</title></head><body><h1>ZEL_REPLACE_EBOOKNAME</h1>\n"
    "REPLACEPRODUCTS</body></html>\n";
// Far beyond what any wait here needs; a failed run still ends.
constexpr auto kPatience = std::chrono::seconds(90);
constexpr UINT kStuckLoopMs = 200000;

// activate, helper, extract, session-end, package-activate or package-extract.
std::string mode;

bool OnGivenPackage()
{
    return mode == "package-activate" || mode == "package-extract";
}

bool Extracting()
{
    return mode == "extract" || mode == "package-extract";
}

// ---- report ----------------------------------------------------------------

std::mutex reportLock;

void Report(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> hold(reportLock);
    std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

template <class Condition>
bool WaitUntil(Condition condition)
{
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- files -----------------------------------------------------------------

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// Up to the first size bytes of a file.
std::string ReadHead(const std::string& path, std::size_t size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes(size, '\0');
    DWORD got = 0;
    std::size_t have = 0;
    while (have < size && ReadFile(file, &bytes[have], static_cast<DWORD>(size - have), &got, nullptr) && got > 0)
        have += got;
    ::CloseHandle(file);
    bytes.resize(have);
    return bytes;
}

// The size in bytes, or "missing".
std::string SizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
    return std::to_string((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    return ::CloseHandle(file) && ok;
}

bool SetWriteTime(const std::string& path, const FILETIME& time)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::SetFileTime(file, &time, &time, &time) != FALSE;
    ::CloseHandle(file);
    return ok;
}

std::uint64_t Ticks(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// "hidden" or "not hidden", as the file system reports the attribute.
std::string Hidden(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
    return (attributes & FILE_ATTRIBUTE_HIDDEN) ? "hidden" : "not hidden";
}

// "package's" when a file's creation and last-write times are both the
// package's last-write time; otherwise the three in 100 ns ticks.
std::string Dated(const std::string& path, const std::string& package)
{
    WIN32_FILE_ATTRIBUTE_DATA file{};
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &file) ||
        !GetFileAttributesExA(package.c_str(), GetFileExInfoStandard, &source))
        return "missing";
    const std::uint64_t packageTime = Ticks(source.ftLastWriteTime);
    if (Ticks(file.ftCreationTime) == packageTime && Ticks(file.ftLastWriteTime) == packageTime) return "package's";
    return "created " + std::to_string(Ticks(file.ftCreationTime)) + " written " +
           std::to_string(Ticks(file.ftLastWriteTime)) + " package " + std::to_string(packageTime);
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\') + 1);
}

// The launch probe, built beside this driver.
std::string ProbeProgram()
{
    return FolderOf(NativePlatform().GetModuleFileName()) + "larkspan_launch_probe.exe";
}

// ---- the package -----------------------------------------------------------

std::array<unsigned char, block::kDirectorySize> directoryBlock{};
testbranding::BrandingBytes brandingBlock{};

// Writes the package file and points the program's block readers at its
// blocks; returns the file's path, empty when it cannot be written.
std::string WritePackage(const std::string& folder, const std::string& title)
{
    const std::string probe = ReadAll(ProbeProgram());
    if (probe.empty()) return {};

    std::string file(4096, 'S');
    struct Entry {
        const char* name;
        std::string bytes;
    };
    std::vector<Entry> entries = {{"index.html", kIndexPage}, {"Probe.exe", probe}};
    if (mode == "helper") {
        // Started in the background: the batch file ends at once.
        if (!WriteAll(folder + "Helper.exe", probe)) return {};
        entries[1] = {"Starter.bat", "@echo off\r\nstart \"\" \"" + folder + "Helper.exe\"\r\n"};
    }
    std::memcpy(directoryBlock.data(), block::kDirectoryMarker, block::kMarkerSize);
    std::memcpy(directoryBlock.data() + block::kDirectoryTrailerAt, block::kDirectoryMarker, block::kMarkerSize);
    std::uint32_t count = 0;
    for (const auto& entry : entries) {
        unsigned char* slot = directoryBlock.data() + block::SlotAt(count++);
        block::WriteU32(slot + block::kEntryOffsetAt, static_cast<std::uint32_t>(file.size()));
        block::WriteU32(slot + block::kEntrySizeAt, static_cast<std::uint32_t>(entry.bytes.size()));
        std::memcpy(slot + block::kEntryNameAt, entry.name, std::strlen(entry.name) + 1);
        file += entry.bytes;
    }
    block::WriteU32(directoryBlock.data() + block::kEntryCountAt, count);
    block::WriteU32(directoryBlock.data() + block::kExtractOptionAt, 1);
    brandingBlock = testbranding::SealedBlock(title.c_str());
    UseBlocksForTesting(brandingBlock.data(), directoryBlock.data());

    const std::string path = folder + kPackageName;
    SYSTEMTIME date{};
    date.wYear = 2001;
    date.wMonth = 2;
    date.wDay = 3;
    date.wHour = 4;
    date.wMinute = 5;
    date.wSecond = 6;
    FILETIME packageTime{};
    if (!SystemTimeToFileTime(&date, &packageTime) || !WriteAll(path, file) || !SetWriteTime(path, packageTime))
        return {};
    return path;
}

// A block of a stub's image: its marker at both ends.
bool FindBlock(const std::string& image, const char* marker, std::size_t trailerAt, std::size_t size,
               unsigned char* block)
{
    for (std::size_t at = image.find(marker); at != std::string::npos; at = image.find(marker, at + 1)) {
        if (at + size <= image.size() && image.compare(at + trailerAt, block::kMarkerSize, marker) == 0) {
            std::memcpy(block, image.data() + at, size);
            return true;
        }
    }
    return false;
}

// Points the program's block readers at the blocks of a package the builder
// made; false when they are not found in its stub's image.
bool UsePackage(const std::string& package)
{
    constexpr std::size_t kImageLimit = 8u << 20;  // far beyond any stub
    const std::string image = ReadHead(package, kImageLimit);
    if (!FindBlock(image, block::kBrandingMarker, block::kBrandingTrailerAt, block::kBrandingSize,
                   brandingBlock.data()) ||
        !FindBlock(image, block::kDirectoryMarker, block::kDirectoryTrailerAt, block::kDirectorySize,
                   directoryBlock.data()))
        return false;
    UseBlocksForTesting(brandingBlock.data(), directoryBlock.data());
    return true;
}

// The work folder's copy of the product named Probe, whatever its extension.
std::string ProbeCopy(const std::string& folder)
{
    for (std::uint32_t i = 0; i < block::ReadU32(directoryBlock.data() + block::kEntryCountAt); ++i) {
        const char* name = reinterpret_cast<const char*>(directoryBlock.data() + block::SlotAt(i) + block::kEntryNameAt);
        if (std::strncmp(name, "Probe.", 6) == 0) return folder + name;
    }
    return folder + "Probe.exe";
}

// The real platform, but the module is the package, and the cleanup thread's
// sleeps are counted: once it begins its second sleep after exit was asked
// for, it has looked at the products at least once since.
class RoadPlatform final : public ForwardingPlatform {
public:
    explicit RoadPlatform(std::string module) : ForwardingPlatform(NativePlatform()), module_(std::move(module)) {}

    std::string GetModuleFileName() override { return module_; }
    bool BeginThread(std::function<void()> body) override
    {
        return inner_.BeginThread([this, body = std::move(body)] {
            cleanupThread = GetCurrentThreadId();
            body();
        });
    }
    void Sleep(std::uint32_t ms) override
    {
        if (GetCurrentThreadId() == cleanupThread.load()) ++cleanupSleeps;
        inner_.Sleep(ms);
    }

    std::atomic<DWORD> cleanupThread{0};
    std::atomic<int> cleanupSleeps{0};

private:
    std::string module_;
};

RoadPlatform* platform = nullptr;

// ---- the control's events --------------------------------------------------

// Follows by-reference arguments to the text they hold.
std::string UrlOf(const VARIANT& argument)
{
    const VARIANT* value = &argument;
    for (int depth = 0; value && value->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) value = value->pvarVal;
    if (!value) return {};
    if (value->vt == VT_BSTR) return AnsiFromBstr(value->bstrVal);
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) return AnsiFromBstr(*value->pbstrVal);
    return {};
}

std::string submitted;  // the form's address the driver hands the view
std::string target;     // extract: where the save dialog is told to save
std::string packagePath;
bool loopStuck = false;
int exitInstanceCalls = 0;

void CALLBACK AfterSubmission(HWND, UINT, UINT_PTR id, DWORD);

// Watches the control's events beside the view. Advised after the view's
// site, it hears each event once the view has had its say (the control calls
// its sinks in the order they were advised): it sees the cancel flag as the
// view left it, and knows when the view is done with the form's address.
class EventWatch final : public IDispatch {
public:
    std::vector<std::string> before;
    std::vector<std::string> ended;  // "<event> <address>"
    std::string cancel;              // the form's navigation's cancel flag, once the view is done
    std::string closeAfter;          // an address whose end closes the frame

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
    // Static, outlives its advise.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        if (!params || !params->rgvarg) return S_OK;
        // Arguments come last first: the address is the second argument, a
        // before-navigate event's cancel flag the last.
        if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
            const std::string url = UrlOf(params->rgvarg[5]);
            before.push_back(url);
            const VARIANT& flag = params->rgvarg[0];
            if (url == submitted && cancel.empty()) {
                cancel = flag.vt != (VT_BYREF | VT_BOOL) ? "unknown"
                         : *flag.pboolVal != VARIANT_FALSE ? "cancelled"
                                                           : "not cancelled";
                // Out of the control's event first.
                SetTimer(nullptr, 0, 10, AfterSubmission);
            }
            return S_OK;
        }
        const char* name = nullptr;
        if (id == DISPID_NAVIGATECOMPLETE2 && params->cArgs == 2) name = "complete";
        if (id == DISPID_DOCUMENTCOMPLETE && params->cArgs == 2) name = "document";
        if (id == DISPID_NAVIGATEERROR && params->cArgs == 5) name = "error";
        if (!name) return S_OK;
        const std::string url = UrlOf(params->rgvarg[params->cArgs - 2]);
        ended.push_back(std::string(name) + " " + url);
        if (!closeAfter.empty() && url == closeAfter) {
            closeAfter.clear();
            Report("barrier", "ended");
            if (CFrameWnd* frame = AfxGetMainWnd()) frame->PostClose();
        }
        return S_OK;
    }

    // How the navigations to an address went on: "none", or their ends.
    std::string EndsOf(const std::string& url) const
    {
        std::string ends;
        for (const std::string& end : ended) {
            if (end.substr(end.find(' ') + 1) == url) ends += (ends.empty() ? "" : ", ") + end;
        }
        return ends.empty() ? "none" : ends;
    }
    int Before(const std::string& url) const
    {
        int count = 0;
        for (const std::string& address : before) count += address == url;
        return count;
    }
};

EventWatch events;

// ---- the run ---------------------------------------------------------------

void CALLBACK EndStuckLoop(HWND, UINT, UINT_PTR, DWORD)
{
    loopStuck = true;
    PostQuitMessage(99);
}

// The tracked products: slots still holding a handle.
int Tracked()
{
    int tracked = 0;
    for (std::int32_t i = 0; i < processCount.load(); ++i) tracked += processTable[i].load() != kNoProcess;
    return tracked;
}

std::string FolderState(const std::string& folder)
{
    return Exists(folder) ? "folder present" : "folder gone";
}

// Until the probe has started; reports what it was started with.
void AwaitProbe(const std::string& folder)
{
    const std::string started = folder + "Probe.exe.started";
    if (!WaitUntil([&] { return Exists(started); })) {
        Report("probe", "never started");
        return;
    }
    std::string said = ReadAll(started);
    const auto args = said.find("args=");
    Report("probe", "started, args " + (args == std::string::npos ? "?" : said.substr(args + 5, 1)));
}

// Once exit processing waits and the cleanup thread has looked at the
// products twice since: the folder, what `products` says of them and whether
// exit still waits, as they are then; or what never came.
template <class Products>
std::string StateOnceExitWaits(const std::string& folder, Products products)
{
    if (!WaitUntil([] { return exitState.load() == ExitRequested; })) return "exit processing never waited";
    const int seen = platform->cleanupSleeps.load();
    if (!WaitUntil([&] { return platform->cleanupSleeps.load() >= seen + 2; }))
        return "the cleanup thread never looked";
    return FolderState(folder) + ", " + products() +
           (exitState.load() == ExitRequested ? ", exit waiting" : ", exit not waiting");
}

// The probe runs: its state once exit waits; then the probe let go.
void ReleaseProbeOnceExitWaits(const std::string& folder)
{
    const auto probe = [] {
        std::uint32_t code = 0;
        const ProcessHandle handle = processTable[0].load();
        const bool running = handle != kNoProcess && Sys().GetExitCodeProcess(handle, code) && code == kStillActive;
        return std::string("probe ") + (running ? "running" : "ended");
    };
    Report("while-probe-runs", StateOnceExitWaits(folder, probe));
    WriteAll(folder + "Probe.exe.release", "0");
}

// The user logs off while the probe runs: the query, then the end, sent as
// the system sends them, from outside the window's thread.
void EndSession(HWND frame, const std::string& folder)
{
    AwaitProbe(folder);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 200000, &answer);
    Report("query-end-session", std::to_string(answer));
    DWORD_PTR ignored = 0;
    const bool sent =
        SendMessageTimeoutA(frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 200000, &ignored) != 0;
    const std::int32_t state = exitState.load();
    const bool probeRuns = !Exists(folder + "Probe.exe.release");
    Report("after-end-session", sent ? FolderState(folder) + (probeRuns ? ", probe running" : ", probe released") +
                                           (state == ExitAbandoned ? ", exit ended"
                                            : state == CleanupDone ? ", cleanup done"
                                                                   : ", exit waiting")
                                     : "not answered");
    WriteAll(folder + "Probe.exe.release", "0");
    // The system would end the process now; here the user closes the window.
    PostMessageA(frame, WM_CLOSE, 0, 0);
}

std::vector<std::thread> helpers;

// The frame's window, for messages from other threads.
HWND FrameHandle()
{
    const FrameWindow* window = AfxGetMainWnd() ? FrameWindowOf(*AfxGetMainWnd()) : nullptr;
    return window ? window->Window() : nullptr;
}

// The page's part: the form submitted to its address.
void CALLBACK Submit(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    CLarkspanView* view = CurrentBrowserView();
    if (!view) return;
    const std::string folder = workFolderPath;
    submitted = mode == "activate"  ? kActivate
                : Extracting()      ? kExtract
                : mode == "helper"  ? kActivateStarter
                                    : kActivateStay;
    view->Navigate2(submitted);
    if (mode == "activate") {
        helpers.emplace_back([folder] {
            AwaitProbe(folder);
            ReleaseProbeOnceExitWaits(folder);
        });
    } else if (mode == "helper") {
        // The helper is released once exit processing is over (ExitInstance).
    } else if (mode == "session-end") {
        HWND frame = FrameHandle();
        helpers.emplace_back([frame, folder] { EndSession(frame, folder); });
    }
}

// The view is done with the form's address (an extraction has asked and
// written by now): one more navigation, which the view leaves alone. The
// form's navigation, had it gone on, would have ended before it.
void CALLBACK AfterSubmission(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (!Extracting() && mode != "package-activate") return;
    CLarkspanView* view = CurrentBrowserView();
    if (!view) return;
    events.closeAfter = kBarrier;
    view->Navigate2(kBarrier);
}

class RoadApp final : public CLarkspanApp {
public:
    bool InitInstance() override
    {
        const bool started = CLarkspanApp::InitInstance();
        Report("started", started ? "yes" : "no");
        if (!started) return false;

        HtmlViewHost* host = CurrentBrowserView() ? HostOf(*CurrentBrowserView()) : nullptr;
        ComPtr<IConnectionPointContainer> points;
        if (!host || FAILED(host->Browser()->QueryInterface(IID_IConnectionPointContainer, points.PutVoid())) ||
            FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, eventPoint_.Put())) ||
            FAILED(eventPoint_->Advise(&events, &eventCookie_))) {
            Report("events", "not watched");
            eventPoint_.Reset();
        }
        SetTimer(nullptr, 0, 10, Submit);
        SetTimer(nullptr, 0, kStuckLoopMs, EndStuckLoop);
        return true;
    }

    int ExitInstance() override
    {
        ++exitInstanceCalls;
        if (eventPoint_) eventPoint_->Unadvise(eventCookie_);
        eventPoint_.Reset();
        const bool frameOpen = AfxGetMainWnd() && AfxGetMainWnd()->native;
        Report("exit-processing", frameOpen ? "with the frame open" : "after the frame closed");

        // What the road left, before exit processing takes the work folder away.
        const std::string folder = workFolderPath;
        Report("sentinel", std::to_string(events.Before(submitted)) + " seen, " + events.cancel + ", went on: " +
                               events.EndsOf(submitted));
        const std::string copy = ProbeCopy(folder);
        if (!Exists(copy)) {
            Report("work-copy", "none");
        } else if (OnGivenPackage()) {
            Report("work-copy", SizeOf(copy) + " bytes");
        } else {
            Report("work-copy", Hidden(copy) + ", " + Dated(copy, packagePath) + " date, " +
                                    (ReadAll(copy) == ReadAll(ProbeProgram()) ? "same bytes" : "other bytes"));
        }
        Report("tracked", std::to_string(Tracked()));
        if (Extracting()) {
            Report("target", Hidden(target) + ", " + Dated(target, packagePath) + " date");
        }

        const int code = CLarkspanApp::ExitInstance();
        Report("after-exit", FolderState(folder) + (exitState.load() == CleanupDone ? ", cleanup done" : ""));
        if (mode == "helper") {
            // The helper lies outside the work folder: exit was over while it ran.
            const std::string helper = FolderOf(packagePath) + "Helper.exe";
            Report("helper-after-exit", Exists(helper + ".started") && !Exists(helper + ".release")
                                            ? "helper running"
                                            : "helper not running");
            WriteAll(helper + ".release", "0");
        }
        return code;
    }

private:
    ComPtr<IConnectionPoint> eventPoint_;
    DWORD eventCookie_ = 0;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: larkspan_win32_road_driver activate|helper|session-end FOLDER TITLE\n"
                 "       larkspan_win32_road_driver extract FOLDER TITLE TARGET\n"
                 "       larkspan_win32_road_driver package-activate PACKAGE\n"
                 "       larkspan_win32_road_driver package-extract PACKAGE TARGET\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    mode = argv[1];
    const bool written = (mode == "activate" || mode == "helper" || mode == "session-end") && argc == 4;
    const bool given = (mode == "package-activate" && argc == 3) || (mode == "package-extract" && argc == 4);
    if (!written && !(mode == "extract" && argc == 5) && !given) return Usage();

    if (OnGivenPackage()) {
        packagePath = argv[2];
        if (mode == "package-extract") target = argv[3];
        if (!UsePackage(packagePath)) {
            std::fprintf(stderr, "larkspan_win32_road_driver: no package blocks in %s\n", packagePath.c_str());
            return 2;
        }
    } else {
        std::string folder = argv[2];
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        if (mode == "extract") target = argv[4];
        packagePath = WritePackage(folder, argv[3]);
        if (packagePath.empty()) {
            std::fprintf(stderr, "larkspan_win32_road_driver: cannot write the package in %s\n", folder.c_str());
            return 2;
        }
    }
    // Never destroyed: a cleanup thread that was never told to end calls it
    // until the process is gone.
    platform = new RoadPlatform(packagePath);
    InstallPlatform(platform);
    int code = 0;
    {
        Win32Backend backend;
        RoadApp app;
        code = AfxWinMain(app, argc, argv, SW_SHOWNORMAL);
        for (std::thread& helper : helpers) helper.join();
        Report("loop", loopStuck ? "stuck" : "ended");
        Report("exit-processing-runs", std::to_string(exitInstanceCalls));
        Report("exit-code", std::to_string(code));
    }
    return code;
}
