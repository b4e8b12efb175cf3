/*
 * Formats both values once, at construction, so the getters only return the finished text.
 */
#include "libtrov/summary/ZOT_SummaryAmount.h"

#include "libkor/text/ZOT_Format.h"

ZOT_SummaryAmount::ZOT_SummaryAmount(uint64_t count, uint64_t bytes) {
    ZOT_FormatCount(count, m_count, sizeof(m_count));
    ZOT_FormatSize(bytes, m_space, sizeof(m_space));
}
