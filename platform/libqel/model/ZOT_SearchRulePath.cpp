/*
 * Copies a path rule onto the heap, returning null when memory runs out.
 */
#include "libqel/model/ZOT_SearchRulePath.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRulePath::Clone() const {
    return new (std::nothrow) ZOT_SearchRulePath(*this);
}
