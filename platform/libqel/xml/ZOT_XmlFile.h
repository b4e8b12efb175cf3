// ZOT_XmlFile: a parsed XML document; its children are the document's top-level elements.
#pragma once

#include "libqel/xml/ZOT_XmlElement.h"

class ZOT_XmlFile : public ZOT_XmlElement {
public:
    ZOT_XmlFile() = default;
    // The document element (the first top-level element), or null for an empty document.
    [[nodiscard]] ZOT_XmlElement* GetRoot() const {
        Item* head = GetHead();
        return head ? head->GetData() : nullptr;
    }
    // Empties the document for another load.
    void Reset() {
        ClearAll();
        SetName(nullptr);
        SetValue(nullptr);
        GetProperties()->Clear();
    }
};
