/*
 * Copies a user group rule with its copy constructor; null when memory runs out.
 */
#include "libqel/model/ZOT_SearchRuleGroup.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleGroup::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleGroup(*this);
}
