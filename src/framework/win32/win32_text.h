// Text between the program's 8-bit ANSI strings and the browser control's
// UTF-16 ones.
#pragma once

#include "framework/win32/win32_api.h"

#include <string>

std::string AnsiFromWide(const wchar_t* text, int length);
std::string AnsiFromBstr(BSTR text);
std::wstring WideFromAnsi(const std::string& text);

// A VARIANT cleared when it goes.
class OwnedVariant {
public:
    OwnedVariant() { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;

    VARIANT value;
};
