// The branding of the block this program carries, read once at start-up.
#include "app/user_messages.h"
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "platform/platform.h"
#include "res/message_texts.h"

BrandingValues brandingValues;

void ReadBranding()
{
    if (!DecodeBranding(BrandingBlock(), brandingValues)) {
        ShowStopMessage(kMsgBrandingFailure);
        Sys().ExitProcess(1);
    }
}
