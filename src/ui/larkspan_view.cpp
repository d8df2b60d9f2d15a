#include "ui/larkspan_view.h"

namespace {
CLarkspanView* currentBrowserView = nullptr;
}

CLarkspanView::CLarkspanView()
{
    currentBrowserView = this;
}

CLarkspanView::~CLarkspanView()
{
    if (currentBrowserView == this) currentBrowserView = nullptr;
}

CLarkspanView* CurrentBrowserView()
{
    return currentBrowserView;
}
