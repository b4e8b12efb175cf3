#include "libqel/rules/ZOT_RuleContentMatcher.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"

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
    // Text strings ignore ASCII letter case; binary patterns compare exactly.
    matcher->m_finder.Compile(pattern, kind == TEXT);
    return matcher;
}

int ZOT_RuleContentMatcher::SearchLiteral(ZOT_RuleFileReader& reader, ZOT_RuleContext& ctx,
                                          uint64_t* offset) const {
    const size_t m = m_finder.GetLength();
    // A file smaller than the pattern; one whose size reads 0 is read all the same (/proc).
    if (reader.GetSize() > 0 && reader.GetSize() < m) return 0;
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

int ZOT_RuleContentMatcher::SearchRegex(ZOT_RuleFileReader& reader, ZOT_RuleContext& ctx,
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
        size_t start = 0, end = 0;
        int rc = m_regex.Match(buffer, length, from, !last, &start, &end, &error);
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
                keepFrom = length - context;
                pending = false;
                start = length;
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
            keepFrom = length > context ? length - context : 0;
            start = length;
        }
        memmove(buffer, buffer + keepFrom, length - keepFrom);
        carry = length - keepFrom;
        from = start - keepFrom;
        base += keepFrom;
    }
}

int ZOT_RuleContentMatcher::Match(ZOT_RuleContext& ctx) const {
    ZOT_FileTask* task = ctx.GetTask();
    if (task->GetAttributes() & ZOT_FILE_ATTRIBUTE_DIRECTORY) return NO;
    ZOT_RuleFileReader reader(ctx.GetStop());
    uint32_t error = 0;
    thread_local std::string path; // reused: no allocation per file
    path.assign(ctx.GetFullName());
    if (!reader.Open(path.c_str(), &error)) return ctx.Fail(error);
    if (!reader.IsRegular()) return NO;
    uint64_t offset = m_position;
    int found;
    if (m_kind == REGEX)
        found = SearchRegex(reader, ctx, &offset);
    else if (m_position != ANY_POSITION)
        found = SearchAtPosition(reader, ctx);
    else
        found = SearchLiteral(reader, ctx, &offset);
    if (found < 0) return FAILED;
    if ((found == 1) == m_negate) return NO;
    if (ctx.WantsData() && found == 1) ctx.SetMatchData("offset " + std::to_string(offset));
    return YES;
}
