/*
 * Copies a name rule onto the heap, returning null when memory runs out.
 */
#include "libqel/model/ZOT_SearchRuleName.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleName::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleName(*this);
}
