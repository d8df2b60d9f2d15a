// The program's resources that its portable code reads: the shared id of the
// template, menu and icon, the template string, the menu's one item and the
// application-title string. The Windows build carries the same in its .rc.
#pragma once

#include <string>

inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int ID_FILE_PRINT = 57607;

// Frame title, document name, new-document type, filter, extension,
// file-type id, file-type name.
inline constexpr char kTemplateString[] = "Larkspan\n\nLark\n\n\nLarkspan.Document\nLark Document";
inline constexpr char kAppTitleString[] = "Ebook";
inline constexpr char kLoadingMenuItem[] = "Loading....";

