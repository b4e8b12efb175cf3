// ZOT_StringList: ordered list of heap texts (message lines, XML replies, exported reports).
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <string>

// The list owns its texts: Clear and the destructor free them. The base list's removal operations
// unlink an item without freeing its text; take it with DeleteItem(id, &text) and delete[] it.
// Not thread-safe; not copied.
class ZOT_StringList : public ZOT_List<char*> {
public:
    ZOT_StringList() = default;
    ~ZOT_StringList() override;

    // Appends a heap copy of the text at the tail. 0 (list unchanged) for a null text, when memory
    // runs out or when the total length would pass 32 bits.
    int AddString(const char* text);
    // Appends a printf-style formatted text; 0 as for AddString or when the format fails.
    int AddStringEx(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Frees every text and item.
    int Clear();

    // Sum of the lengths of the texts added (terminators and separators not counted).
    [[nodiscard]] uint32_t GetDataLength() const { return m_dataLength; }

    // The texts in order, separator between two neighbours.
    [[nodiscard]] std::string Join(const char* separator) const;

private:
    int Append(char* text, uint32_t length);
    void FreeTexts();

    uint32_t m_dataLength = 0;
};
