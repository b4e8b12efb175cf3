/*
 * Duplicates a text string rule through its copy constructor, or returns null without memory.
 */
#include "libqel/model/ZOT_SearchRuleString.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleString::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleString(*this);
}
