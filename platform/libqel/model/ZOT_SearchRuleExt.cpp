#include "libqel/model/ZOT_SearchRuleExt.h"

#include <cstring>
#include <new>

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

ZOT_SearchRule* ZOT_SearchRuleExt::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleExt(*this);
}

uint32_t ZOT_SearchRuleExt::GetTokenCount() const {
    uint32_t count = 0;
    for (const char* p = m_value; *p;) {
        while (IsSeparator(*p))
            ++p;
        if (!*p) break;
        ++count;
        while (*p && !IsSeparator(*p))
            ++p;
    }
    return count;
}

std::string_view ZOT_SearchRuleExt::GetToken(uint32_t index) const {
    uint32_t count = 0;
    for (const char* p = m_value; *p;) {
        while (IsSeparator(*p))
            ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (count++ == index) return std::string_view(start, static_cast<size_t>(p - start));
    }
    return {};
}

int ZOT_SearchRuleExt::ValidateValue(std::string* why) const {
    if (!ZOT_SearchRuleText::ValidateValue(why)) return 0;
    if (GetTokenCount() > MAX_TOKENS) {
        *why = "An extension rule takes at most " + std::to_string(MAX_TOKENS) + " extensions";
        return 0;
    }
    return 1;
}
