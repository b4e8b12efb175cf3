/*
 * Splits a blank-separated extension list in two independent ways. GetTokenCount and GetToken scan
 * the stored text afresh on each call, while SplitExtData builds an upper-case copy with saved
 * word starts that remain until it is run again.
 */
#include "libqel/model/ZOT_SearchRuleExt.h"

#include <cstring>
#include <new>

namespace {

// Line breaks are not separators here, unlike in SplitExtData.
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
        // Trailing blanks end the scan without counting an empty token.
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
        // The view points into m_value, so it must not be used after the text changes or the rule
        // is gone.
        if (count++ == index) return std::string_view(start, static_cast<size_t>(p - start));
    }
    return {};
}

int ZOT_SearchRuleExt::SplitExtData() {
    m_splitCount = 0;
    // Splitting cuts and changes case in a copy, so m_value keeps the text as given.
    m_splitData = m_value;
    for (char& c : m_splitData)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const size_t length = m_splitData.size();
    size_t pos = 0;
    size_t previousEnd = 0;
    while (m_splitCount < MAX_TOKENS) {
        while (pos < length && blank(m_splitData[pos]))
            ++pos;
        if (pos >= length) break;
        // The previous word ends where it ends, not just before this one: runs of blanks stay out of it.
        if (m_splitCount > 0) m_splitData[previousEnd] = 0;
        // For "doc  txt" the starts are 0 and 5, and a NUL at offset 3 ends "DOC".
        m_splitStart[m_splitCount++] = static_cast<uint32_t>(pos);
        while (pos < length && !blank(m_splitData[pos]))
            ++pos;
        previousEnd = pos;
    }
    return 1;
}

int ZOT_SearchRuleExt::ValidateValue(std::string* why) const {
    if (!ZOT_SearchRuleText::ValidateValue(why)) return 0;
    // GetTokenCount counts past the limit, so a ninth extension is noticed here.
    if (GetTokenCount() > MAX_TOKENS) {
        *why = "An extension rule takes at most " + std::to_string(MAX_TOKENS) + " extensions";
        return 0;
    }
    return 1;
}
