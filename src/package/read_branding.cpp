// The branding of the block this program carries, read once at start-up.
#include "framework/application.h"
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "platform/platform.h"

BrandingValues brandingValues;

void ReadBranding()
{
    if (!DecodeBranding(BrandingBlock(), brandingValues)) {
        AfxMessageBox(kBrandingFailureMessage, MbOk | MbIconStop);
        Sys().ExitProcess(1);
    }
}
