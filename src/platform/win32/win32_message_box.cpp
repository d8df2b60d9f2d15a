// Message boxes on Windows.
#include "platform/win32/windows_api.h"

#include "platform/win32/win32_platform.h"

int Win32Platform::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    // Our style bits are the MB_ values themselves.
    return MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), style | MB_SETFOREGROUND);
}
