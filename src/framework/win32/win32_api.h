// windows.h (with the names the framework and platform use for themselves
// moved out of the way, see windows_api.h) and the COM headers of the hosted
// browser control. Include this before any framework header.
#pragma once

#include "platform/win32/windows_api.h"

#include <ole2.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>
