/*
 * Stores the descriptive texts of one form part in fixed buffers of 260 bytes, where each setter
 * replaces the former text and a null pointer clears it to empty.
 */
#include "libqel/http/ZOT_HttpPart.h"

#include "libkor/text/ZOT_Text.h"

void ZOT_HttpPart::SetContentType(const char* text) {
    ZOT_StrnCpy(m_contentType, text ? text : "", sizeof(m_contentType));
}

void ZOT_HttpPart::SetContentDisposition(const char* text) {
    ZOT_StrnCpy(m_contentDisposition, text ? text : "", sizeof(m_contentDisposition));
}

void ZOT_HttpPart::SetContentName(const char* text) {
    ZOT_StrnCpy(m_contentName, text ? text : "", sizeof(m_contentName));
}

void ZOT_HttpPart::SetFileName(const char* text) {
    ZOT_StrnCpy(m_fileName, text ? text : "", sizeof(m_fileName));
}
