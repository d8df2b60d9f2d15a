// The document: the framework needs one; it holds no data.
#pragma once

#include "framework/afx.h"

class CLarkspanDoc : public CDocument {
public:
    bool OnNewDocument() override;
    void Serialize(bool storing) override;
};
