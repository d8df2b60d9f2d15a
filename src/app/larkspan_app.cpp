#include "app/larkspan_app.h"

CLarkspanApp& TheApp()
{
    static CLarkspanApp app;
    return app;
}
