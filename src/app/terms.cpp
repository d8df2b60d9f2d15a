// The terms-of-use prompt.
#include "app/larkspan_app.h"
#include "framework/application.h"
#include "platform/platform.h"

namespace {

const char kDisclaimer[] =
    "The terms of using this software include your agreement to a standard software liability disclaimer as "
    "follows: \n\nThis software is distributed "
    "\"as is\""
    " and with no warranties of any kind, whether express or implied. including and without limitation, any "
    "warranty of merchantability or fitness for a particular purpose. The user must assume the entire risk of "
    "using the software."
    " In no event shall any individual, company or organization involved in any way in the development, sale or "
    "distribution of this software be liable for any damages whatsoever relating to the use, misuse, or "
    "inability to use this software (including, without limitation, damages for loss of profits, business "
    "interruption, loss of information, or any other loss).";

const char kQuestion[] =
    "\n\n\nDo you accept these terms of use ?  (If you click Yes this message will not appear again)";

}  // namespace

// Called by InitInstance only while the stored Terms value is 0, so accepting once stops the
// prompt on later runs of this title.
void CLarkspanApp::ConfirmTerms()
{
    // The question follows the disclaimer after blank lines in one box, so the user answers with
    // the full terms in view.
    const std::string text = std::string(kDisclaimer) + kQuestion;
    // MbDefButton2 makes No the default button, so pressing Enter alone declines; any answer but
    // Yes ends the process.
    if (AfxMessageBox(text, MbYesNo | MbIconQuestion | MbDefButton2) != IdYes) {
        // Declined: nothing is written and no work folder exists yet.
        Sys().ExitProcess(1);
    }
    // This is the value InitInstance reads at start-up to decide whether to ask again.
    WriteProfileInt(kSettingsSection, "Terms", 1);
}
