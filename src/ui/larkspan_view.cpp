#include "ui/larkspan_view.h"

namespace {
CLarkspanView* currentBrowserView = nullptr;
}

CLarkspanView::CLarkspanView()
{
    currentBrowserView = this;
}

CLarkspanView* CurrentBrowserView()
{
    return currentBrowserView;
}
