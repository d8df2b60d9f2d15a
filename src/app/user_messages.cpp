/*
 * Both helpers show one stop-icon box; the formatted one fills in its argument first.
 */
#include "app/user_messages.h"

#include "framework/application.h"
#include "platform/platform.h"

void ShowStopMessage(const std::string& text)
{
    AfxMessageBox(text, MbOk | MbIconStop);
}

void ShowErrorFormatted(const std::string& format, const std::string& argument)
{
    ShowStopMessage(FormattedText(format, argument));
}
