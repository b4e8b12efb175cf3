/*
 * Checks one EXIF tag of a file against a rule. Create takes one of two paths: for LT, GT, LE and
 * GE it parses the rule's value into a number, for other operators it builds a text matcher. Match
 * asks the context for the file's EXIF data, finds the entry by name, formats its value as text
 * and then follows the path that Create chose, which it tells by whether m_text is set.
 */
#include "libqel/rules/ZOT_RuleExifMatcher.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_CaselessText.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <libexif/exif-data.h>
#include <libexif/exif-tag.h>
#include <libexif/exif-utils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool IsNumberOperator(uint32_t op) {
    return op == ZOT_OP_LT || op == ZOT_OP_GT || op == ZOT_OP_LE || op == ZOT_OP_GE;
}

// Strict decimal number (a whole text); 0 when it is none.
int ParseNumber(const char* text, double* value) {
    if (!text || !*text) return 0;
    errno = 0;
    char* end = nullptr;
    double number = strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Overflow, no number at all, or anything but blanks after it is refused: "10 " reads as 10,
    // "10 mm" is no number.
    if (errno != 0 || end == text || *end) return 0;
    *value = number;
    return 1;
}

// folded must already be case-folded, as Create leaves m_tag. Directories are tried in index order
// and the first hit wins, so a tag present for both the main image and the thumbnail gives the
// main image's value.
ExifEntry* FindEntry(ExifData* data, const std::string& folded) {
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        ExifContent* content = data->ifd[ifd];
        if (!content) continue;
        for (unsigned int i = 0; i < content->count; ++i) {
            ExifEntry* entry = content->entries[i];
            // The name depends on the directory: tag 1 is GPSLatitudeRef among the GPS tags and
            // InteroperabilityIndex among the interoperability tags.
            const char* name = exif_tag_get_name_in_ifd(entry->tag, static_cast<ExifIfd>(ifd));
            if (name && ZOT_CaselessText::Equals(name, folded)) return entry;
        }
    }
    return nullptr;
}

// The first component of a numeric entry; otherwise the number its text reads as.
int EntryNumber(ExifEntry* entry, ExifByteOrder order, const char* text, double* value) {
    const unsigned char* d = entry->data;
    if (!d || entry->components == 0) return ParseNumber(text, value);
    // The raw value is read, as the formatted text can carry a unit. An exposure time of 1/125
    // compares as 0.008, and a latitude stored as 52, 30 and 0 compares as 52.
    switch (entry->format) {
    case EXIF_FORMAT_BYTE:
        *value = d[0];
        return 1;
    case EXIF_FORMAT_SBYTE:
        *value = static_cast<signed char>(d[0]);
        return 1;
    case EXIF_FORMAT_SHORT:
        *value = exif_get_short(d, order);
        return 1;
    case EXIF_FORMAT_SSHORT:
        *value = exif_get_sshort(d, order);
        return 1;
    case EXIF_FORMAT_LONG:
        *value = exif_get_long(d, order);
        return 1;
    case EXIF_FORMAT_SLONG:
        *value = exif_get_slong(d, order);
        return 1;
    case EXIF_FORMAT_RATIONAL: {
        ExifRational r = exif_get_rational(d, order);
        // Without a quotient there is no number, so no number operator holds.
        if (r.denominator == 0) return 0;
        *value = static_cast<double>(r.numerator) / r.denominator;
        return 1;
    }
    case EXIF_FORMAT_SRATIONAL: {
        ExifSRational r = exif_get_srational(d, order);
        if (r.denominator == 0) return 0;
        *value = static_cast<double>(r.numerator) / r.denominator;
        return 1;
    }
    default:
        return ParseNumber(text, value);
    }
}

} // namespace

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleExifMatcher::Create(uint32_t op, const char* tag, const char* value,
                                                             std::string* why, uint32_t* error) {
    std::unique_ptr<ZOT_RuleExifMatcher> matcher(new (std::nothrow) ZOT_RuleExifMatcher(op, ""));
    if (!matcher) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    matcher->m_tag = ZOT_CaselessText::Fold(tag ? tag : "");
    if (IsNumberOperator(op)) {
        if (!ParseNumber(value, &matcher->m_number)) {
            *error = ZOT_RULE_ERR_INVALID_RULE;
            *why = std::string("the operator ") + ZOT_SearchRule::GetOpDescriptorEx(op) + " needs a number";
            return nullptr;
        }
        return matcher;
    }
    matcher->m_text = ZOT_RuleTextMatcher::CreateText(ZOT_RuleTextMatcher::FILE_NAME, op, value, why, error);
    if (!matcher->m_text) return nullptr;
    return matcher;
}

int ZOT_RuleExifMatcher::Match(ZOT_RuleContext& ctx) const {
    char text[1024] = "";
    ExifData* data = nullptr;
    ExifEntry* entry = nullptr;
    // Directories are not opened; they count as having no tag.
    if (!(ctx.GetTask()->GetAttributes() & ZOT_FILE_ATTRIBUTE_DIRECTORY)) {
        if (!ctx.GetExif(&data)) return FAILED;
        if (data) entry = FindEntry(data, m_tag);
    }
    if (entry) {
        exif_entry_get_value(entry, text, sizeof(text));
        size_t n = strlen(text);
        // Trailing spaces are treated as padding; left in, they would make an exact text
        // comparison fail.
        while (n > 0 && text[n - 1] == ' ')
            text[--n] = 0;
    }
    if (!m_text) {
        double number = 0;
        if (!entry || !EntryNumber(entry, exif_data_get_byte_order(data), text, &number)) return NO;
        bool match = m_op == ZOT_OP_LT   ? number < m_number
                     : m_op == ZOT_OP_GT ? number > m_number
                     : m_op == ZOT_OP_LE ? number <= m_number
                                         : number >= m_number;
        if (match && ctx.WantsData()) ctx.SetMatchData(text);
        return match ? YES : NO;
    }
    // A missing tag arrives here as empty text, since text starts out empty, and the text operator
    // decides.
    return m_text->MatchValue(text, ctx);
}
