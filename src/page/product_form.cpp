// The product form: the drop-down list of the package's products, the
// Activate button, the extract and exit boxes and the help button. Submitting
// it navigates to the sentinel action, where the browser view takes over.
#include "page/product_form.h"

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

std::string ProductFormFor(const std::vector<ProductEntry>& entries, bool extractOption,
                           const ProductFormSettings& settings)
{
    // The item as the browser last submitted it: form-encoded. A product whose
    // name the encoding changes ("My Book" arrives as "My+Book") would never
    // match the stored text itself, so the decoded text is compared as well.
    const std::string& lastUsed = settings.lastUsed;
    const std::string lastUsedPlain = DecodeFormText(lastUsed);
    std::string helpButton;
    unsigned listed = 0;

    std::string form = "<TABLE align=center border=2 style=\"BORDER-COLLAPSE: collapse\" cellpadding=10><TR>"
                       "<TD align=center><BR><FORM name=appsel action=\"";
    form += kSentinelAction;
    form += "\" method=\"get\"><SELECT name=item tabindex=1>";

    for (const ProductEntry& entry : entries) {
        const std::string& name = entry.name;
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
    if (extractOption) {
        form += "<br><br><input type=checkbox name=extract><font face=Arial size=2>Extract product from package "
                "(not normally used)</font>";
    }
    form += "<br><br><input type=checkbox ";
    form += settings.exitOnSelection ? "checked" : "";
    form += " name=exit><font face=Arial size=2>Exit package on activating a product</font>";
    form += "</form>";
    form += helpButton;
    form += "</td></tr></table>";
    return form;
}
