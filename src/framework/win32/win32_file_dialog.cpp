// The common save dialog on Windows, owned by the frame it is shown for.
#include "framework/win32/win32_api.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/win32/win32_backend.h"
#include "platform/win32/dll_search.h"

namespace {

// Room for any path the A functions can return, and for a long default name.
constexpr std::size_t kPathBufferSize = 4 * MAX_PATH;

// "label\0pattern\0label\0pattern\0\0"; empty when there are no types.
std::string FilterOf(const std::vector<SaveFileRequest::FileType>& types)
{
    std::string filter;
    for (const auto& type : types) {
        filter += type.label;
        filter += '\0';
        filter += type.pattern;
        filter += '\0';
    }
    if (!filter.empty()) filter += '\0';
    return filter;
}

}  // namespace

bool Win32Backend::GetSaveFileName(CWnd* owner, const SaveFileRequest& request, std::string& path)
{
    const std::string filter = FilterOf(request.fileTypes);
    // The extension arrives as the program forms it, ".pdf"; the dialog
    // wants it without the dot and puts one in itself.
    std::string extension = request.defaultExtension;
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);

    std::vector<char> file(std::max(kPathBufferSize, request.defaultFileName.size() + 1), '\0');
    std::copy(request.defaultFileName.begin(), request.defaultFileName.end(), file.begin());

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = DialogOwnerOf(owner);
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.Flags = request.flags;
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();

    // Cancelled and failed alike: no path.
    // Loaded on first use, not imported (see dll_search.h).
    static const auto getSaveFileName = SystemFunction<decltype(&GetSaveFileNameA)>("comdlg32.dll", "GetSaveFileNameA");
    if (!getSaveFileName || !getSaveFileName(&dialog)) return false;
    path = file.data();
    return true;
}
