#include "app/larkspan_app.h"

#include "res/resource_strings.h"

// Message boxes before start-up has read the title carry the built-in one.
CLarkspanApp::CLarkspanApp() : CWinApp(kAppTitleString) {}

CLarkspanApp& TheApp()
{
    static CLarkspanApp app;
    return app;
}
