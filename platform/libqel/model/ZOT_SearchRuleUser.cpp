/*
 * Duplicates a user name rule through its copy constructor; null means no memory.
 */
#include "libqel/model/ZOT_SearchRuleUser.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleUser::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleUser(*this);
}
