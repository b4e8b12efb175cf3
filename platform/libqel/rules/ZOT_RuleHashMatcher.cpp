/*
 * Parses a rule's hex text into raw bytes once in Create, so that Match needs just a memory
 * comparison per file. Create refuses a bad kind, length or character, and Match asks the context
 * for the file's digest by the same kind number.
 */
#include "libqel/rules/ZOT_RuleHashMatcher.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <cstring>
#include <new>

namespace {

// Indexed by hash kind; a byte takes two hex digits, so kind 0 needs 64, kind 1 needs 40 and kind
// 2 needs 32.
constexpr uint32_t DIGEST_BYTES[3] = {32, 20, 16};

} // namespace

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleHashMatcher::Create(uint32_t op, uint32_t kind, const char* hex,
                                                             std::string* why, uint32_t* error) {
    std::unique_ptr<ZOT_RuleHashMatcher> matcher(new (std::nothrow) ZOT_RuleHashMatcher(op, kind));
    if (!matcher) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    const size_t length = hex ? strlen(hex) : 0;
    // The kind is tested first to keep the table index in range; null text has length 0 and is
    // refused here.
    if (kind > 2 || length != 2 * DIGEST_BYTES[kind]) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "invalid digest";
        return nullptr;
    }
    for (size_t i = 0; i < length; i += 2) {
        int high = ZOT_HexDigitValue(hex[i]), low = ZOT_HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            *error = ZOT_RULE_ERR_INVALID_RULE;
            *why = "invalid digest";
            return nullptr;
        }
        // The first digit is the high half: "af" gives 10 * 16 + 15 = 175.
        matcher->m_digest += static_cast<char>(high * 16 + low);
    }
    return matcher;
}

int ZOT_RuleHashMatcher::Match(ZOT_RuleContext& ctx) const {
    if (ctx.GetTask()->GetAttributes() & ZOT_FILE_ATTRIBUTE_DIRECTORY) return OUT;
    const unsigned char* digest = nullptr;
    uint32_t length = 0;
    if (!ctx.GetDigest(m_kind, &digest, &length)) return FAILED;
    if (length == 0) return OUT; // not a regular file: no digest to compare
    const bool equal = length == m_digest.size() && memcmp(digest, m_digest.data(), length) == 0;
    // An operator other than EQ acts as NE: equal digests then give NO, different ones go on to
    // YES.
    if (equal != (m_op == ZOT_OP_EQ)) return NO;
    if (ctx.WantsData()) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (uint32_t i = 0; i < length; ++i) {
            text += digits[digest[i] >> 4];
            text += digits[digest[i] & 15];
        }
        ctx.SetMatchData(text);
    }
    return YES;
}
