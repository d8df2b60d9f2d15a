// Looks at the stub's windows from outside, for the end-to-end checks under
// Wine (xdotool sees captions, not menus, show states or message texts).
//
//   larkspan_window_query frame CAPTION      waits for the main window; prints
//                                            "menu=none|present zoomed=0|1 visible=0|1"
//   larkspan_window_query close CAPTION      asks the main window to close (WM_CLOSE)
//   larkspan_window_query idle CAPTION       waits until the main window answers a message
//                                            (its thread has reached a message loop)
//   larkspan_window_query send-endsession CAPTION ending|called-off
//                                            as the system at a logoff: asks the main
//                                            window whether the session may end (prints
//                                            "query=<answer>"), then tells it the session
//                                            ends or not, and prints "answered" once the
//                                            window has answered that too
//   larkspan_window_query answer CAPTION ok|yes|no
//                                            waits for a message box, prints
//                                            "text=<its message>", presses the button and
//                                            waits until the box has gone
//   larkspan_window_query nobox CAPTION      exit 0 when no message box has that caption
//   larkspan_window_query owner CAPTION      waits for a dialog or message box; prints
//                                            "owner=<its owner's caption>"
//   larkspan_window_query save CAPTION PATH  waits for a save dialog, prints "owner=...",
//                                            "name=<file name box>" and "type=<file type>",
//                                            puts PATH into the file name box and presses Save
//   larkspan_window_query cancel CAPTION     the same report, then presses Cancel
//   larkspan_window_query replace CAPTION yes|no
//                                            waits for a message box owned by the save
//                                            dialog CAPTION, answers it as "answer" does
//
// Waits up to 60 seconds; exit code 1 when the window never came, 2 on bad usage.
#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kDialogClass[] = "#32770";
constexpr int kDeadlineMilliseconds = 60000;
// The file name box of the Explorer-style save dialog (cmb13, an edit inside
// a combo box with the same id) and of the old style (edt1); the file types (cmb1).
constexpr int kFileNameCombo = 0x47c;
constexpr int kFileNameEdit = 0x480;
constexpr int kFileTypes = 0x470;

struct Search {
    const char* caption;  // null: any caption
    bool dialog;
    HWND found;
    HWND owner = nullptr;  // when set, only windows it owns
    bool (*accept)(HWND) = nullptr;
};

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window)
{
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

BOOL CALLBACK Match(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    if (!IsWindowVisible(window) || (search->caption && TextOf(window) != search->caption)) return TRUE;
    if ((ClassOf(window) == kDialogClass) != search->dialog) return TRUE;
    if (search->owner && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
    if (search->accept && !search->accept(window)) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindWhere(Search search, int waitMilliseconds)
{
    for (int waited = 0;; waited += 100) {
        search.found = nullptr;
        EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        if (search.found || waited >= waitMilliseconds) return search.found;
        Sleep(100);
    }
}

HWND Find(const char* caption, bool dialog, int waitMilliseconds)
{
    return FindWhere(Search{caption, dialog, nullptr}, waitMilliseconds);
}

// The text of a control in another process: asked of the control itself,
// which GetWindowText does not do across processes.
std::string ControlText(HWND control)
{
    char text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             5000, &copied))
        return {};
    return std::string(text, copied < sizeof text ? copied : 0);
}

BOOL CALLBACK FindFileNameEdit(HWND child, LPARAM parameter)
{
    const int id = GetDlgCtrlID(child);
    if ((id != kFileNameCombo && id != kFileNameEdit) || _stricmp(ClassOf(child).c_str(), "Edit") != 0 ||
        !IsWindowVisible(child))
        return TRUE;
    *reinterpret_cast<HWND*>(parameter) = child;
    return FALSE;
}

HWND FileNameEdit(HWND dialog)
{
    HWND edit = nullptr;
    EnumChildWindows(dialog, FindFileNameEdit, reinterpret_cast<LPARAM>(&edit));
    return edit;
}

// A save dialog is up once its file name box and both buttons are.
bool IsSaveDialog(HWND window)
{
    HWND save = GetDlgItem(window, IDOK);
    HWND cancel = GetDlgItem(window, IDCANCEL);
    return FileNameEdit(window) && save && cancel && IsWindowVisible(save) && IsWindowEnabled(save);
}

std::string OwnerCaption(HWND window)
{
    HWND owner = GetWindow(window, GW_OWNER);
    return owner ? TextOf(owner) : std::string();
}

bool Click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control) return false;
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control)) != 0;
}

// The message of a message box: its longest static text.
BOOL CALLBACK CollectText(HWND child, LPARAM parameter)
{
    auto* longest = reinterpret_cast<std::string*>(parameter);
    if (_stricmp(ClassOf(child).c_str(), "Static") != 0) return TRUE;
    const std::string text = TextOf(child);
    if (text.size() > longest->size()) *longest = text;
    return TRUE;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: larkspan_window_query frame|close|idle|nobox|owner|cancel CAPTION | answer CAPTION ok|yes|no\n"
                 "       | save CAPTION PATH | replace CAPTION yes|no | send-endsession CAPTION ending|called-off\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const char* caption = argv[2];

    if (command == "frame" || command == "close") {
        HWND frame = Find(caption, false, kDeadlineMilliseconds);
        if (!frame) return 1;
        if (command == "close") return PostMessageA(frame, WM_CLOSE, 0, 0) ? 0 : 1;
        std::printf("menu=%s zoomed=%d visible=%d\n", GetMenu(frame) ? "present" : "none", IsZoomed(frame) ? 1 : 0,
                    IsWindowVisible(frame) ? 1 : 0);
        return 0;
    }
    if (command == "idle") {
        HWND frame = Find(caption, false, kDeadlineMilliseconds);
        DWORD_PTR ignored = 0;
        return frame && SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, kDeadlineMilliseconds, &ignored) ? 0 : 1;
    }
    if (command == "send-endsession" && argc == 4) {
        const std::string outcome = argv[3];
        if (outcome != "ending" && outcome != "called-off") return Usage();
        HWND frame = Find(caption, false, kDeadlineMilliseconds);
        if (!frame) return 1;
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kDeadlineMilliseconds,
                                 &answer))
            return 1;
        std::printf("query=%lu\n", static_cast<unsigned long>(answer));
        std::fflush(stdout);
        // The window may wait for the products it launched before it answers.
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(frame, WM_ENDSESSION, outcome == "ending" ? TRUE : FALSE, ENDSESSION_LOGOFF,
                                 SMTO_NORMAL, kDeadlineMilliseconds, &ignored))
            return 1;
        std::printf("answered\n");
        return 0;
    }
    if (command == "nobox") return Find(caption, true, 0) ? 1 : 0;
    if (command == "owner") {
        HWND box = Find(caption, true, kDeadlineMilliseconds);
        if (!box) return 1;
        std::printf("owner=%s\n", OwnerCaption(box).c_str());
        return 0;
    }
    if ((command == "answer" || command == "replace") && argc == 4) {
        const std::string button = argv[3];
        const int id = button == "yes" ? IDYES : button == "no" ? IDNO : button == "ok" ? IDOK : 0;
        if (id == 0) return Usage();
        HWND box = nullptr;
        if (command == "answer") {
            box = Find(caption, true, kDeadlineMilliseconds);
        } else {
            HWND dialog = FindWhere(Search{caption, true, nullptr, nullptr, IsSaveDialog}, kDeadlineMilliseconds);
            if (dialog) box = FindWhere(Search{nullptr, true, nullptr, dialog}, kDeadlineMilliseconds);
        }
        if (!box) return 1;
        std::string text;
        EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
        std::printf("text=%s\n", text.c_str());
        std::fflush(stdout);
        if (!Click(box, id)) return 1;
        // Gone before the caller goes on to the window underneath.
        for (int waited = 0; IsWindow(box); waited += 100) {
            if (waited >= kDeadlineMilliseconds) return 1;
            Sleep(100);
        }
        return 0;
    }
    if ((command == "save" && argc == 4) || command == "cancel") {
        HWND dialog = FindWhere(Search{caption, true, nullptr, nullptr, IsSaveDialog}, kDeadlineMilliseconds);
        if (!dialog) return 1;
        HWND edit = FileNameEdit(dialog);
        std::printf("owner=%s\nname=%s\ntype=%s\n", OwnerCaption(dialog).c_str(), ControlText(edit).c_str(),
                    ControlText(GetDlgItem(dialog, kFileTypes)).c_str());
        std::fflush(stdout);
        if (command == "cancel") return Click(dialog, IDCANCEL) ? 0 : 1;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]), SMTO_ABORTIFHUNG, 5000,
                                 &result))
            return 1;
        return Click(dialog, IDOK) ? 0 : 1;
    }
    return Usage();
}

#else

#include <cstdio>

int main()
{
    std::fprintf(stderr, "larkspan_window_query looks at Windows windows only\n");
    return 2;
}

#endif
