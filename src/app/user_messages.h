// The program's two ways of telling the user that something failed. Both are
// modal, captioned with the application name and owned by the main window.
#pragma once

#include <string>

#include "package/message_sink.h"

// text with the stop icon and an OK button.
void ShowStopMessage(const std::string& text);
// format with its one "%s" replaced by argument, as ShowStopMessage.
void ShowErrorFormatted(const std::string& format, const std::string& argument);
