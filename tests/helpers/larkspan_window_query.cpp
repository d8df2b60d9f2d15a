// Looks at the stub's windows from outside, for the end-to-end checks under
// Wine (xdotool sees captions, not menus, show states or message texts).
//
//   larkspan_window_query frame CAPTION      waits for the main window; prints
//                                            "menu=none|present zoomed=0|1 visible=0|1"
//   larkspan_window_query close CAPTION      asks the main window to close (WM_CLOSE)
//   larkspan_window_query answer CAPTION ok|yes|no
//                                            waits for a message box, prints
//                                            "text=<its message>" and presses the button
//   larkspan_window_query nobox CAPTION      exit 0 when no message box has that caption
//
// Waits up to 20 seconds; exit code 1 when the window never came, 2 on bad usage.
#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kDialogClass[] = "#32770";

struct Search {
    const char* caption;
    bool dialog;
    HWND found;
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
    if (!IsWindowVisible(window) || TextOf(window) != search->caption) return TRUE;
    if ((ClassOf(window) == kDialogClass) != search->dialog) return TRUE;
    search->found = window;
    return FALSE;
}

HWND Find(const char* caption, bool dialog, int waitMilliseconds)
{
    for (int waited = 0;; waited += 100) {
        Search search{caption, dialog, nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        if (search.found || waited >= waitMilliseconds) return search.found;
        Sleep(100);
    }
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
    std::fprintf(stderr, "usage: larkspan_window_query frame|close|nobox CAPTION | answer CAPTION ok|yes|no\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const char* caption = argv[2];

    if (command == "frame" || command == "close") {
        HWND frame = Find(caption, false, 20000);
        if (!frame) return 1;
        if (command == "close") return PostMessageA(frame, WM_CLOSE, 0, 0) ? 0 : 1;
        std::printf("menu=%s zoomed=%d visible=%d\n", GetMenu(frame) ? "present" : "none", IsZoomed(frame) ? 1 : 0,
                    IsWindowVisible(frame) ? 1 : 0);
        return 0;
    }
    if (command == "nobox") return Find(caption, true, 0) ? 1 : 0;
    if (command == "answer" && argc == 4) {
        const std::string button = argv[3];
        const int id = button == "yes" ? IDYES : button == "no" ? IDNO : button == "ok" ? IDOK : 0;
        if (id == 0) return Usage();
        HWND box = Find(caption, true, 20000);
        if (!box) return 1;
        std::string text;
        EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
        std::printf("text=%s\n", text.c_str());
        std::fflush(stdout);
        HWND control = GetDlgItem(box, id);
        if (!control) return 1;
        return PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control)) ? 0 : 1;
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
