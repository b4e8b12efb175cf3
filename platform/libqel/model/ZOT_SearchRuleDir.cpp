/*
 * Clones a directory rule, yielding null when allocation fails.
 */
#include "libqel/model/ZOT_SearchRuleDir.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleDir::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleDir(*this);
}
