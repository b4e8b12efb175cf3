// ZOT_RuleTextSource: the text of a file as the text rules read it — its bytes, or for a file that
// starts with a UTF-16 byte-order mark, its characters as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class ZOT_RuleFileReader;

// Reads through a ZOT_RuleFileReader opened on the file. The first read decides: a file whose first
// two bytes are FF FE (UTF-16 little-endian) or FE FF (big-endian) is decoded from then on (mark
// left out; a lone surrogate or a last odd byte becomes U+FFFD), any other file is passed on as it is,
// at no cost. A file is seen by one thread; the decoder's raw bytes wait in that thread's buffer.
class ZOT_RuleTextSource {
public:
    // utf16: look for the mark (the text rules); false reads the bytes as they are (binary patterns).
    ZOT_RuleTextSource(ZOT_RuleFileReader& reader, bool utf16) : m_reader(reader), m_first(utf16) {}
    ZOT_RuleTextSource(const ZOT_RuleTextSource&) = delete;
    ZOT_RuleTextSource& operator=(const ZOT_RuleTextSource&) = delete;

    // At most count bytes of text (count is at least 4); 0 at the end; -1 with *error as the reader.
    ssize_t Read(char* dest, size_t count, uint32_t* error);
    // What the reader says, and for decoded text also that nothing read waits to be decoded.
    [[nodiscard]] bool AtEnd() const;
    [[nodiscard]] size_t GetPieceSize() const;
    [[nodiscard]] bool IsDecoding() const { return m_decode; }

private:
    // Decodes the raw bytes waiting in the buffer into dest (at most count bytes), reading more as
    // needed; 0 at the end.
    ssize_t Decode(char* dest, size_t count, uint32_t* error);
    static char* GetRawBuffer();

    ZOT_RuleFileReader& m_reader;
    bool m_first; // the first read is still to come and may find the mark
    bool m_decode = false;
    bool m_bigEndian = false;
    bool m_rawEnd = false; // the reader has found the end of the file
    char* m_raw = nullptr; // this thread's raw buffer, while decoding
    size_t m_rawStart = 0, m_rawStop = 0;
};
