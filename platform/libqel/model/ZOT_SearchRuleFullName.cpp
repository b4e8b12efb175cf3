/*
 * Copies a full file name rule with its copy constructor; null when memory runs out.
 */
#include "libqel/model/ZOT_SearchRuleFullName.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleFullName::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleFullName(*this);
}
