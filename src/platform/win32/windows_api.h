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
// Left out by WIN32_LEAN_AND_MEAN; included here so that their name macros
// are defined, and taken away below, before anything else can pull them in.
#include <commdlg.h>
#include <shellapi.h>

// Operation names of the platform, the framework backend and the view host.
// Every file that includes windows.h does so through this header, so no
// other file needs an #undef of its own.
#undef CharLower
#undef CharUpper
#undef CreateDirectory
#undef CreateFile
#undef DeleteFile
#undef GetModuleFileName
#undef GetProfileInt
#undef GetProfileString
#undef GetSaveFileName
#undef GetTempPath
#undef GetWindowText
#undef MessageBox
#undef MoveFileEx
#undef ReplaceFile
#undef RemoveDirectory
#undef SendMessage
#undef SetFileAttributes
#undef SetWindowText
#undef ShellExecuteEx
#undef TranslateAccelerator
#undef WriteProfileString
