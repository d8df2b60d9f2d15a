// The product form: the drop-down list of the package's products, the
// Activate button, the extract and exit boxes and the help button. Submitting
// it navigates to the sentinel action, where the browser view takes over.
#include <string>

#include "app/larkspan_app.h"
#include "framework/application.h"
#include "package/directory.h"
#include "package/paths.h"
#include "page/form_encoding.h"
#include "page/sentinel.h"

namespace {

std::string HelpButton(const std::string& helpPage)
{
    // The help page lies beside the index page, so its stored name is a
    // working relative address.
    return "<SCRIPT>function HelpWindow() { window.open('" + helpPage +
           "', 'HelpWindow', 'resizable=yes,toolbar=no,location=no,directories=no,status=no,menubar=no,"
           "scrollbars=yes'); return false; }</SCRIPT><FORM method=get target=_blank action=" +
           helpPage + " onsubmit=\"return HelpWindow();\"><INPUT TYPE=submit value=\"Click Here For Help\"></FORM>";
}

}  // namespace

std::string CLarkspanApp::BuildProductForm()
{
    // The item as the browser last submitted it: form-encoded. A product whose
    // name the encoding changes ("My Book" arrives as "My+Book") would never
    // match the stored text itself, so the decoded text is compared as well.
    const std::string lastUsed = AfxGetProfileString(kSettingsSection, "LastUsed", "");
    const std::string lastUsedPlain = DecodeFormText(lastUsed);
    std::string helpButton;
    unsigned listed = 0;

    std::string form = "<TABLE align=center border=2 style=\"BORDER-COLLAPSE: collapse\" cellpadding=10><TR>"
                       "<TD align=center><BR><FORM name=appsel action=\"";
    form += kSentinelAction;
    form += "\" method=\"get\"><SELECT name=item tabindex=1>";

    const std::uint32_t count = EntryCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = Entry(i).name;
        if (IsIndexPageName(name)) continue;
        if (IsHelpPageName(name)) {
            helpButton = HelpButton(name);  // the last help page wins
            continue;
        }
        if (IsPictureName(name)) continue;

        const std::string product = ProductNameOf(name);
        const bool selected =
            product == lastUsed || product == lastUsedPlain || (lastUsed.empty() && listed == 0);
        form += selected ? "<OPTION selected>" : "<OPTION>";
        form += product;
        form += "</OPTION>";
        ++listed;
    }

    form += "</SELECT><input type=submit value=\"Activate\">";
    if (ExtractOptionFlag()) {
        form += "<br><br><input type=checkbox name=extract><font face=Arial size=2>Extract product from package "
                "(not normally used)</font>";
    }
    const bool exitChecked = AfxGetProfileInt(kSettingsSection, "ExitOnSel", 0) != 0;
    form += "<br><br><input type=checkbox ";
    form += exitChecked ? "checked" : "";
    form += " name=exit><font face=Arial size=2>Exit package on activating a product</font>";
    form += "</form>";
    form += helpButton;
    form += "</td></tr></table>";
    return form;
}
