#include "libqel/rules/ZOT_RuleContentMatcher.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_CaselessText.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"
#include "libqel/rules/ZOT_RuleTextSource.h"

#include <cstring>
#include <memory>
#include <new>

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleContentMatcher::Create(Kind kind, uint32_t op,
                                                                const std::string& pattern, uint64_t position,
                                                                std::string* why, uint32_t* error) {
    const bool negate = op == ZOT_OP_NE || op == ZOT_OP_NC;
    std::unique_ptr<ZOT_RuleContentMatcher> matcher(new (std::nothrow) ZOT_RuleContentMatcher(kind, negate));
    if (!matcher) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    if (pattern.empty()) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "the rule needs a pattern";
        return nullptr;
    }
    if (kind == REGEX) {
        std::string reason;
        if (!matcher->m_regex.Compile(pattern.data(), pattern.size(), ZOT_RuleRegex::CONTENT, &reason)) {
            *error = ZOT_RULE_ERR_INVALID_RULE;
            *why = "invalid regular expression: " + reason;
            return nullptr;
        }
        // The bytes a lookbehind may look at are carried from piece to piece.
        if (matcher->m_regex.GetMaxLookbehind() >= ZOT_RuleFileReader::CARRY_SIZE / 2) {
            *error = ZOT_RULE_ERR_INVALID_RULE;
            *why = "the regular expression looks too far behind";
            return nullptr;
        }
        return matcher;
    }
    if (pattern.size() > ZOT_RuleFileReader::CARRY_SIZE) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "the pattern is longer than " + std::to_string(ZOT_RuleFileReader::CARRY_SIZE) + " bytes";
        return nullptr;
    }
    matcher->m_position = kind == BINARY ? position : ANY_POSITION;
    matcher->m_pattern = pattern;
    if (kind == TEXT && !ZOT_CaselessText::IsAscii(pattern)) {
        // Letters beyond ASCII fold as UTF-8 characters: the text, every ASCII sign escaped, as an
        // expression. Text that is not UTF-8 stays a byte string.
        std::string literal;
        for (char c : pattern) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                literal += '\\';
            literal += c;
        }
        std::string reason;
        matcher->m_unicode = matcher->m_regex.Compile(literal.data(), literal.size(),
                                                      ZOT_RuleRegex::CONTENT_TEXT, &reason) != 0;
        if (matcher->m_unicode) return matcher;
    }
    // ASCII texts ignore letter case; binary patterns compare exactly.
    matcher->m_finder.Compile(pattern, kind == TEXT);
    return matcher;
}

namespace {

// The bytes at the end of data that begin a UTF-8 character without completing it.
size_t IncompleteTail(const char* data, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char c = s[length - back];
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

} // namespace

int ZOT_RuleContentMatcher::SearchLiteral(ZOT_RuleTextSource& reader, ZOT_RuleContext& ctx,
                                          uint64_t* offset) const {
    const size_t m = m_finder.GetLength();
    char* buffer = ZOT_RuleFileReader::GetBuffer();
    if (!buffer) return ctx.Fail(ZOT_RULE_ERR_NO_MEMORY);
    size_t carry = 0;
    uint64_t base = 0; // file offset of buffer[0]
    for (;;) {
        uint32_t error = 0;
        ssize_t got = reader.Read(buffer + carry, reader.GetPieceSize(), &error);
        if (got < 0) return ctx.Fail(error);
        if (got == 0) return 0;
        const size_t length = carry + static_cast<size_t>(got);
        size_t found = m_finder.Find(buffer, length);
        if (found != ZOT_LiteralFinder::npos) {
            *offset = base + found;
            return 1;
        }
        if (reader.AtEnd()) return 0;
        // The last m-1 bytes may begin the pattern that the next piece completes.
        const size_t keep = length < m - 1 ? length : m - 1;
        memmove(buffer, buffer + length - keep, keep);
        base += length - keep;
        carry = keep;
    }
}

int ZOT_RuleContentMatcher::SearchAtPosition(ZOT_RuleFileReader& reader, ZOT_RuleContext& ctx) const {
    const size_t m = m_pattern.size();
    const uint64_t size = reader.GetSize();
    if (size > 0 && (size < m || size - m < m_position)) return 0;
    char* buffer = ZOT_RuleFileReader::GetBuffer();
    if (!buffer) return ctx.Fail(ZOT_RULE_ERR_NO_MEMORY);
    uint32_t error = 0;
    ssize_t got = reader.ReadAt(buffer, m, m_position, &error);
    if (got < 0) return ctx.Fail(error);
    return static_cast<size_t>(got) == m && memcmp(buffer, m_pattern.data(), m) == 0 ? 1 : 0;
}

int ZOT_RuleContentMatcher::SearchRegex(ZOT_RuleTextSource& reader, ZOT_RuleContext& ctx,
                                        uint64_t* offset) const {
    char* buffer = ZOT_RuleFileReader::GetBuffer();
    if (!buffer) return ctx.Fail(ZOT_RULE_ERR_NO_MEMORY);
    size_t capacity = ZOT_RuleFileReader::CHUNK_SIZE + ZOT_RuleFileReader::CARRY_SIZE;
    std::unique_ptr<char[]> grown; // for an unfinished match longer than the carry: rare, so not kept
    const size_t context = m_regex.GetMaxLookbehind() + 1; // bytes kept for lookbehind and '^'
    size_t carry = 0;                                      // bytes at the buffer's start from earlier pieces
    size_t from = 0;                                       // where the next attempt starts
    uint64_t base = 0;                                     // file offset of buffer[0]
    bool pending = false;                                  // the last piece ended inside an unfinished match
    bool skipped = false; // an unfinished match was given up: a "no" would not be known
    for (;;) {
        uint32_t error = 0;
        // A grown buffer is filled whole: the unfinished match is matched again after each read, so
        // reads as long as what is carried keep the work in proportion to the file.
        const size_t want = grown ? capacity - carry : reader.GetPieceSize();
        ssize_t got = reader.Read(buffer + carry, want, &error);
        if (got < 0) return ctx.Fail(error);
        const size_t length = carry + static_cast<size_t>(got);
        if (got == 0 && !pending && base + length > 0) // all of it was looked at already
            return skipped ? ctx.Fail(ZOT_RULE_ERR_MATCH_TOO_LONG) : 0;
        // The piece that reaches the end is matched as a whole subject, without partial matching.
        const bool last = got == 0 || reader.AtEnd();
        // Characters are matched whole: one that the next piece completes waits for it.
        const size_t usable = m_unicode && !last ? length - IncompleteTail(buffer, length) : length;
        size_t start = 0, end = 0;
        int rc = m_regex.Match(buffer, usable, from, !last, &start, &end, &error);
        if (rc == ZOT_RuleRegex::ERROR) return ctx.Fail(error);
        if (rc == ZOT_RuleRegex::MATCH) {
            *offset = base + start;
            return 1;
        }
        if (last) return skipped ? ctx.Fail(ZOT_RULE_ERR_MATCH_TOO_LONG) : 0;
        // Keep the unfinished match (and the context before it), or just the context.
        size_t keepFrom;
        if (rc == ZOT_RuleRegex::PARTIAL) {
            pending = true;
            keepFrom = start > context ? start - context : 0;
            const size_t keep = length - keepFrom;
            if (keep > MAX_MATCH_BYTES) {
                // A match that could run on past the limit is not followed: this start is given up and
                // the search carries on after it. A match found later still answers; without one the
                // file was not wholly searched, which is its error, never a "no".
                skipped = true;
                keepFrom = usable - context;
                pending = false;
                start = usable;
            } else if (keep + ZOT_RuleFileReader::CHUNK_SIZE > capacity) {
                size_t larger = 2 * keep + ZOT_RuleFileReader::CHUNK_SIZE;
                if (larger > MAX_MATCH_BYTES + ZOT_RuleFileReader::CHUNK_SIZE)
                    larger = MAX_MATCH_BYTES + ZOT_RuleFileReader::CHUNK_SIZE;
                std::unique_ptr<char[]> next(new (std::nothrow) char[larger]);
                if (!next) return ctx.Fail(ZOT_RULE_ERR_NO_MEMORY);
                memcpy(next.get(), buffer + keepFrom, keep);
                grown = std::move(next);
                buffer = grown.get();
                capacity = larger;
                carry = keep;
                from = start - keepFrom;
                base += keepFrom;
                continue;
            }
        } else {
            pending = false;
            keepFrom = usable > context ? usable - context : 0;
            start = usable;
        }
        memmove(buffer, buffer + keepFrom, length - keepFrom);
        carry = length - keepFrom;
        from = start - keepFrom;
        base += keepFrom;
    }
}

int ZOT_RuleContentMatcher::Match(ZOT_RuleContext& ctx) const {
    ZOT_FileTask* task = ctx.GetTask();
    // Only a regular file has bytes to read: of anything else the rule says neither yes nor no.
    if (task->GetAttributes() & ZOT_FILE_ATTRIBUTE_DIRECTORY) return OUT;
    ZOT_RuleFileReader reader(ctx.GetStop());
    uint32_t error = 0;
    thread_local std::string path; // reused: no allocation per file
    path.assign(ctx.GetFullName());
    if (!reader.Open(path.c_str(), &error)) return ctx.Fail(error);
    if (!reader.IsRegular()) return OUT;
    uint64_t offset = m_position;
    int found;
    ZOT_RuleTextSource text(reader, m_kind != BINARY);
    if (m_kind == REGEX || m_unicode)
        found = SearchRegex(text, ctx, &offset);
    else if (m_position != ANY_POSITION)
        found = SearchAtPosition(reader, ctx);
    else if (reader.GetSize() > 0 && reader.GetSize() * 3 < m_finder.GetLength() * 2)
        found = 0; // too small to hold the text, also as UTF-16 (two bytes give at most three of UTF-8)
    else
        found = SearchLiteral(text, ctx, &offset);
    if (found < 0) return FAILED;
    if ((found == 1) == m_negate) return NO;
    if (ctx.WantsData() && found == 1) ctx.SetMatchData("offset " + std::to_string(offset));
    return YES;
}
