/*
 * Gives each EntryClass its lowercase noun for messages, and any unlisted value falls back to
 * "product".
 */
#pragma once

#include "package/paths.h"

inline const char* EntryClassName(EntryClass c)
{
    switch (c) {
    case EntryClass::IndexPage: return "index page";
    case EntryClass::HelpPage: return "help page";
    case EntryClass::Picture: return "picture";
    case EntryClass::Product: return "product";
    }
    return "product";
}
