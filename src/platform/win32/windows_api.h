// windows.h for the win32 backends, with the A/W name macros that collide
// with our own operation names taken away: we call the A functions by name.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// The framework has a CREATESTRUCT of its own. winuser.h declares
// `typedef CREATESTRUCTA CREATESTRUCT;` through a macro that pastes an A or W
// onto its argument; steering the name lets that typedef land on a name
// nobody uses. The system's structure stays reachable as CREATESTRUCTA.
#define CREATESTRUCT LarkspanSystemCreateStruct
#define LarkspanSystemCreateStructA CREATESTRUCTA
#define LarkspanSystemCreateStructW CREATESTRUCTW
#include <windows.h>
#undef CREATESTRUCT
#undef LarkspanSystemCreateStructA
#undef LarkspanSystemCreateStructW

#undef CreateFile
#undef DeleteFile
#undef SetFileAttributes
#undef MoveFileEx
#undef ShellExecuteEx
#undef GetSaveFileName
#undef GetTempPath
#undef CreateDirectory
#undef RemoveDirectory
#undef GetModuleFileName
#undef MessageBox
#undef CharLower
#undef CharUpper
#undef GetProfileInt
#undef GetProfileString
#undef WriteProfileString
#undef SetWindowText
#undef GetWindowText
