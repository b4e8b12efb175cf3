/*
 * Clones a directory name rule, yielding null when allocation fails.
 */
#include "libqel/model/ZOT_SearchRuleDirName.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleDirName::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleDirName(*this);
}
