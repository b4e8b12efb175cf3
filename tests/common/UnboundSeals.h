// UnboundSeals: a sealed configuration tree as a version that sealed secrets without the endpoint they
// were typed for wrote it, for tests of how such stored files still load.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Secrets.h"

#include <string>

namespace test_files {

// Drops the endpoint fields ("For:<name>") from every sealed child of tree, written with
// QEL_SECRETS_TO_SEAL (still in clear); seal it afterwards with QEL_SealSecrets.
inline void DropSealedEndpoints(ZOT_ConfigObj* tree) {
    for (ZOT_Field* field = tree->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto* child = static_cast<ZOT_ConfigObj*>(field);
        if (!child->IsNamed(QEL_SEALED_CHILD)) {
            DropSealedEndpoints(child);
            continue;
        }
        for (ZOT_Field* inner = child->GetHead(); inner;) {
            ZOT_Field* next = inner->GetNext();
            if (std::string(inner->GetName()).rfind("For:", 0) == 0) child->GetFieldList()->DeleteListItem(inner);
            inner = next;
        }
    }
}

} // namespace test_files
