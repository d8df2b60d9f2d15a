/*
 * Converts between UTF-16 text and the ANSI code page in two passes: the first call measures the
 * result, the second converts into a buffer of exactly that size. Empty input, or a failed
 * conversion, gives an empty string.
 */
#include "framework/win32/win32_text.h"

std::string AnsiFromWide(const wchar_t* text, int length)
{
    // The length is explicit, so no terminating NUL is counted or copied into the result.
    if (!text || length <= 0) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string AnsiFromBstr(BSTR text)
{
    // A BSTR carries its length: an embedded NUL stays part of the text.
    return text ? AnsiFromWide(text, static_cast<int>(SysStringLen(text))) : std::string();
}

std::wstring WideFromAnsi(const std::string& text)
{
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), size);
    return result;
}
