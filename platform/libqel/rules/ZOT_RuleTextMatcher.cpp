/*
 * Tests one text of a file, such as its name, a path, the extension or the owner, against the
 * literals, wildcards or regular expressions of a rule. CreateText splits the operator into a
 * positive form and a negate flag and parses the value into the list that form uses. At evaluation
 * Match fetches the text from the context, MatchText runs the positive test, and MatchValue flips
 * the answer for negating operators and records the match data. A failure is passed on unflipped,
 * so that a negated rule does not turn it into a match.
 */
#include "libqel/rules/ZOT_RuleTextMatcher.h"

#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_CaselessText.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

// The positive operator of a negating one, and whether it negates.
uint32_t PositiveOperator(uint32_t op, bool* negate) {
    *negate = true;
    switch (op) {
    case ZOT_OP_NE:
        return ZOT_OP_EQ;
    case ZOT_OP_NB:
        return ZOT_OP_BW;
    case ZOT_OP_NC:
        return ZOT_OP_CS;
    case ZOT_OP_NS:
        return ZOT_OP_EW;
    case ZOT_OP_NI:
        return ZOT_OP_IN;
    case ZOT_OP_NOTEMPTY:
        return ZOT_OP_EMPTY;
    default:
        *negate = false;
        return op;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Runs of blanks count as one separator: " .jpg  png" gives ".jpg" and "png". The tokens are views
// into text, which must outlive them.
std::vector<std::string_view> SplitBlanks(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

} // namespace

ZOT_RuleTextMatcher::ZOT_RuleTextMatcher(Subject subject, uint32_t op, uint32_t cost)
    : ZOT_RuleMatcher(cost), m_subject(subject) {
    // m_op holds the positive form, so MatchText needs no cases for the negating operators.
    m_op = PositiveOperator(op, &m_negate);
}

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleTextMatcher::Create(Subject subject, uint32_t op, const char* value,
                                                             std::string* why, uint32_t* error) {
    return CreateText(subject, op, value, why, error);
}

// On failure the result is null and both *why and *error are set; neither pointer may be null.
std::unique_ptr<ZOT_RuleTextMatcher> ZOT_RuleTextMatcher::CreateText(Subject subject, uint32_t op,
                                                                     const char* value, std::string* why,
                                                                     uint32_t* error) {
    bool negate = false;
    const uint32_t positive = PositiveOperator(op, &negate);
    uint32_t cost = positive == ZOT_OP_WILDCARD                                 ? COST_WILDCARD
                    : positive == ZOT_OP_REGEX || positive == ZOT_OP_REGEX_FILE ? COST_REGEX
                                                                                : COST_NAME;
    // Added to the operator's cost, not put in its place, so the operator still counts among owner
    // and group rules.
    if (subject == OWNER || subject == GROUP) cost += COST_OWNER;
    std::unique_ptr<ZOT_RuleTextMatcher> matcher(new (std::nothrow) ZOT_RuleTextMatcher(subject, op, cost));
    if (!matcher) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    std::string_view text = value ? value : "";

    // The items a literal or wildcard operator compares with: the extensions of an extension list, else
    // the whole value.
    std::vector<std::string_view> items;
    if (subject == EXTENSION) {
        for (std::string_view token : SplitBlanks(text)) {
            // "noext" becomes a flag instead of a literal. Testing the positive operator makes the
            // word work for "not equal" too; with other operators it is an ordinary token.
            if (positive == ZOT_OP_EQ && token.size() == 5 && ZOT_CaselessText::Equals(token, "noext")) {
                matcher->m_noExtension = true;
                continue;
            }
            // ".jpg" and "jpg" ask for the same extension. A lone "." stays, and a wildcard keeps
            // its dot as part of the pattern.
            if (token.size() > 1 && token[0] == '.' && positive != ZOT_OP_WILDCARD) token.remove_prefix(1);
            items.push_back(token);
        }
    } else {
        items.push_back(text);
    }

    switch (positive) {
    case ZOT_OP_EQ:
    case ZOT_OP_BW:
    case ZOT_OP_CS:
    case ZOT_OP_EW:
    case ZOT_OP_IN:
        // This can happen for an extension list only: for other subjects items holds the whole
        // value, even an empty one. "noext" alone is enough of a value.
        if (items.empty() && !matcher->m_noExtension) {
            *why = "the rule needs a value";
            *error = ZOT_RULE_ERR_INVALID_RULE;
            return nullptr;
        }
        for (std::string_view item : items) {
            // "/data/in/" becomes "/data/in", because MatchText itself looks for the '/' after the
            // literal. The size test keeps the root "/" from becoming empty.
            if (positive == ZOT_OP_IN)
                while (item.size() > 1 && item.back() == '/')
                    item.remove_suffix(1);
            matcher->m_literals.push_back(ZOT_CaselessText::Fold(item));
        }
        break;
    case ZOT_OP_WILDCARD:
        if (items.empty()) {
            *why = "the rule needs a wildcard pattern";
            *error = ZOT_RULE_ERR_INVALID_RULE;
            return nullptr;
        }
        // The string copy supplies the terminating NUL, which a token inside the value does not
        // have.
        for (std::string_view item : items)
            matcher->m_wildcards.emplace_back(std::string(item).c_str());
        break;
    case ZOT_OP_REGEX: {
        // The expression is the whole value, blanks included, even for an extension: the split
        // items are not used here.
        auto regex = std::make_unique<ZOT_RuleRegex>();
        std::string reason;
        if (!regex->Compile(text.data(), text.size(), ZOT_RuleRegex::NAMES, &reason)) {
            *why = "invalid regular expression: " + reason;
            *error = ZOT_RULE_ERR_INVALID_RULE;
            return nullptr;
        }
        matcher->m_regexes.push_back(std::move(regex));
        break;
    }
    case ZOT_OP_REGEX_FILE:
        if (!matcher->LoadRegexFile(value, why, error)) return nullptr;
        break;
    case ZOT_OP_EMPTY:
        break;
    // The message names the operator the rule was written with, not its positive form.
    default:
        *why = std::string("the operator ") + ZOT_SearchRule::GetOpDescriptorEx(op) + " does not apply";
        *error = ZOT_RULE_ERR_INVALID_RULE;
        return nullptr;
    }
    return matcher;
}

// Fills m_regexes from a file. One bad expression fails the whole load; expressions added before
// it go away with the matcher, which CreateText then discards.
int ZOT_RuleTextMatcher::LoadRegexFile(const char* path, std::string* why, uint32_t* error) {
    const std::string name = path ? path : "";
    auto fail = [&](uint32_t code, const std::string& text) {
        *error = code;
        *why = "the regular expression file " + name + text;
        return 0;
    };
    auto failErrno = [&](uint32_t code) {
        return fail(code,
                    std::string(": cannot read the regular expression file: ") + ZOT_GetRuleErrorText(code));
    };
    struct stat entry {};
    if (stat(name.c_str(), &entry) != 0) return failErrno(static_cast<uint32_t>(errno));
    // Tested before the open, so that a directory is reported as EISDIR.
    if (S_ISDIR(entry.st_mode)) return failErrno(EISDIR);
    ZOT_RuleFileReader reader;
    uint32_t code = 0;
    if (!reader.Open(name.c_str(), &code)) return failErrno(code);
    if (!reader.IsRegular()) return failErrno(EINVAL);
    if (reader.GetSize() > MAX_REGEX_FILE_BYTES)
        return fail(ZOT_RULE_ERR_INVALID_RULE,
                    " is larger than " + std::to_string(MAX_REGEX_FILE_BYTES) + " bytes");
    // One byte more than the size just read, so that a file of exactly the maximum size that grows
    // in between yields one byte too many and is refused below.
    std::string content(static_cast<size_t>(reader.GetSize()) + 1, '\0');
    ssize_t got = reader.ReadAt(content.data(), content.size(), 0, &code);
    if (got < 0) return failErrno(code);
    if (static_cast<uint64_t>(got) > MAX_REGEX_FILE_BYTES)
        return fail(ZOT_RULE_ERR_INVALID_RULE,
                    " is larger than " + std::to_string(MAX_REGEX_FILE_BYTES) + " bytes");
    content.resize(static_cast<size_t>(got));

    // One expression per line; empty lines (which would match every name) are skipped.
    std::vector<std::pair<uint32_t, std::string_view>> patterns;
    uint32_t line = 0;
    for (size_t pos = 0; pos < content.size();) {
        size_t eol = content.find('\n', pos);
        if (eol == std::string::npos) eol = content.size();
        std::string_view pattern(content.data() + pos, eol - pos);
        pos = eol + 1;
        // Counted before empty lines are skipped, so the number in an error message is the line of
        // the file.
        ++line;
        // In a file with CRLF line ends the '\r' would otherwise become part of the expression and
        // have to occur in the name.
        if (!pattern.empty() && pattern.back() == '\r') pattern.remove_suffix(1);
        if (pattern.empty()) continue;
        if (patterns.size() >= MAX_REGEX_FILE_PATTERNS)
            return fail(ZOT_RULE_ERR_INVALID_RULE,
                        " holds more than " + std::to_string(MAX_REGEX_FILE_PATTERNS) + " expressions");
        // The views point into content, which must stay unchanged until the loop below has
        // compiled them.
        patterns.emplace_back(line, pattern);
    }
    if (patterns.empty()) return fail(ZOT_RULE_ERR_INVALID_RULE, " holds no expression");
    // Compiling starts once the number of expressions is known to be within the limit. Each
    // ZOT_RuleRegex keeps its own copy of the pattern, so content may go afterwards.
    for (const auto& [number, pattern] : patterns) {
        auto regex = std::make_unique<ZOT_RuleRegex>();
        std::string reason;
        if (!regex->Compile(pattern.data(), pattern.size(), ZOT_RuleRegex::NAMES, &reason))
            return fail(ZOT_RULE_ERR_INVALID_RULE, ", line " + std::to_string(number) + ": " + reason);
        m_regexes.push_back(std::move(regex));
    }
    return 1;
}

// Owner and group return the result of their lookup, which can fail; the other subjects give 1.
int ZOT_RuleTextMatcher::GetSubject(ZOT_RuleContext& ctx, Subject subject, std::string_view* text) {
    switch (subject) {
    case FILE_NAME:
        *text = ctx.GetFileName();
        return 1;
    case FULL_NAME:
        *text = ctx.GetFullName();
        return 1;
    case DIR_PATH:
        *text = ctx.GetDirPath();
        return 1;
    case DIR_NAME:
        *text = ctx.GetDirName();
        return 1;
    case EXTENSION:
        *text = ctx.GetExtension();
        return 1;
    case OWNER:
        return ctx.GetOwnerName(text);
    case GROUP:
        return ctx.GetGroupName(text);
    }
    return 0;
}

int ZOT_RuleTextMatcher::MatchText(std::string_view text, ZOT_RuleContext& ctx) const {
    switch (m_op) {
    case ZOT_OP_EQ:
        // For "noext jpg" an empty extension matches here, while "jpg" is found among the
        // literals.
        if (m_noExtension && text.empty()) return YES;
        for (const std::string& literal : m_literals)
            if (ZOT_CaselessText::Equals(text, literal)) return YES;
        return NO;
    case ZOT_OP_BW:
        for (const std::string& literal : m_literals)
            if (ZOT_CaselessText::StartsWith(text, literal)) return YES;
        return NO;
    case ZOT_OP_CS:
        for (const std::string& literal : m_literals)
            if (ZOT_CaselessText::Contains(text, literal)) return YES;
        return NO;
    case ZOT_OP_EW:
        for (const std::string& literal : m_literals)
            if (ZOT_CaselessText::EndsWith(text, literal)) return YES;
        return NO;
    case ZOT_OP_IN: {
        // The '/' after the prefix is looked for in the folded text, whose length may differ.
        const std::string_view folded =
            ZOT_CaselessText::IsAscii(text) ? text : ZOT_CaselessText::FoldedView(text);
        // For "/data/in", the path itself and "/data/in/a" match, but "/data/inbox" does not, as
        // 'b' follows the prefix. The root "/" already ends in the separator, so what follows it
        // is not tested. The size test comes first to keep the comparison inside the text.
        for (const std::string& literal : m_literals)
            if (folded.size() >= literal.size() &&
                ZOT_CaselessText::SameFolded(folded.data(), literal.data(), literal.size()) &&
                (folded.size() == literal.size() || literal == "/" || folded[literal.size()] == '/'))
                return YES;
        return NO;
    }
    case ZOT_OP_WILDCARD:
        for (const ZOT_WildcardMatcher& wildcard : m_wildcards)
            if (wildcard.Match(text.data(), text.size())) return YES;
        return NO;
    case ZOT_OP_REGEX:
    case ZOT_OP_REGEX_FILE:
        for (const auto& regex : m_regexes) {
            size_t start = 0, end = 0;
            uint32_t error = 0;
            int rc = regex->Match(text.data(), text.size(), 0, false, &start, &end, &error);
            // An error ends the test at once, without trying the remaining expressions: a "no
            // match" from them could not settle the answer. An earlier expression that matched has
            // already returned YES.
            if (rc == ZOT_RuleRegex::ERROR) return ctx.Fail(error);
            if (rc == ZOT_RuleRegex::MATCH) {
                // The data is the matched part: "[0-9]+" on "scan12.png" gives start 4 and end 6,
                // so "12". For a negated rule this match means NO, which needs no data.
                if (ctx.WantsData() && !m_negate) ctx.SetMatchData(text.substr(start, end - start));
                return YES;
            }
        }
        return NO;
    case ZOT_OP_EMPTY:
        return text.empty() ? YES : NO;
    }
    return NO;
}

int ZOT_RuleTextMatcher::Match(ZOT_RuleContext& ctx) const {
    std::string_view text;
    if (!GetSubject(ctx, m_subject, &text)) return FAILED;
    return MatchValue(text, ctx);
}

int ZOT_RuleTextMatcher::MatchValue(std::string_view text, ZOT_RuleContext& ctx) const {
    int rc = MatchText(text, ctx);
    if (rc == FAILED) return FAILED;
    // The flip applies to the list as a whole: "not equal" with "jpg png" holds for "gif", which
    // equals neither, and fails for "png".
    if (m_negate) rc = rc == YES ? NO : YES;
    // A plain regular expression has already stored its matched part, which the whole text would
    // overwrite. A negated one holds because nothing matched, so the whole text is the data.
    if (rc == YES && ctx.WantsData() && (m_negate || (m_op != ZOT_OP_REGEX && m_op != ZOT_OP_REGEX_FILE)))
        ctx.SetMatchData(text);
    return rc;
}
