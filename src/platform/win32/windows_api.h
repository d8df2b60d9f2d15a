// windows.h for the win32 backends, with the A/W name macros that collide
// with our own operation names taken away: we call the A functions by name.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFile
#undef DeleteFile
#undef GetTempPath
#undef CreateDirectory
#undef RemoveDirectory
#undef GetModuleFileName
#undef MessageBox
#undef CharLower
#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString
