// The branding of the block this program carries, read once at start-up.
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "platform/platform.h"
#include "res/message_texts.h"

BrandingValues brandingValues;

void ReadBranding(const StopMessage& stop)
{
    if (!DecodeBranding(BrandingBlock(), brandingValues)) {
        stop(kMsgBrandingFailure);
        Sys().ExitProcess(1);
    }
}
