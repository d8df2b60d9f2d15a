#include "ui/larkspan_doc.h"

bool CLarkspanDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CLarkspanDoc::Serialize(bool)
{
    // Nothing is stored or loaded: the package is the program itself.
}
