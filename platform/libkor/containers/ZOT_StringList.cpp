/*
 * Keeps heap copies of texts in a list of char pointers and tracks their total length. Both add
 * methods build the copy first and pass it to Append, which takes ownership. The base list knows
 * only the pointers, so Clear and the destructor free the texts before the items go.
 */
#include "libkor/containers/ZOT_StringList.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

ZOT_StringList::~ZOT_StringList() {
    FreeTexts();
}

int ZOT_StringList::AddString(const char* text) {
    if (!text) return 0;
    size_t length = strlen(text);
    // Compares with the room left instead of adding, so the check itself cannot wrap.
    if (length > UINT32_MAX - m_dataLength) return 0;
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) return 0;
    memcpy(copy, text, length + 1);
    return Append(copy, static_cast<uint32_t>(length));
}

int ZOT_StringList::AddStringEx(const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    // The first vsnprintf, which only measures, uses up args; the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char* text = nullptr;
    if (length >= 0 && static_cast<uint32_t>(length) <= UINT32_MAX - m_dataLength)
        text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (text) vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    if (!text) return 0;
    return Append(text, static_cast<uint32_t>(length));
}

int ZOT_StringList::Append(char* text, uint32_t length) {
    if (!AddItemToTail(text)) {
        // Append owns the text from the call on, so it must free it when the list refuses it.
        delete[] text;
        return 0;
    }
    m_dataLength += length;
    return 1;
}

int ZOT_StringList::Clear() {
    FreeTexts();
    return ZOT_List<char*>::Clear();
}

std::string ZOT_StringList::Join(const char* separator) const {
    size_t sepLength = separator ? strlen(separator) : 0;
    std::string out;
    out.reserve(m_dataLength + (Count() ? (Count() - 1) * sepLength : 0));
    for (const Item* item = GetHead(); item; item = item->GetNext()) {
        if (item != GetHead()) out.append(separator, sepLength);
        out += item->GetData();
    }
    return out;
}

void ZOT_StringList::FreeTexts() {
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        delete[] item->GetData();
        // A null pointer makes a second pass over the same items harmless.
        item->SetData(nullptr);
    }
    m_dataLength = 0;
}
