/*
 * Duplicates a reserved rule through its copy constructor, returning null when memory runs out.
 */
#include "libqel/model/ZOT_SearchRuleReserved.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleReserved::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleReserved(*this);
}
