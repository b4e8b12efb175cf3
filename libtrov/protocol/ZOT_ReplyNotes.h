// ZOT_ReplyNotes: while one is alive on a thread, what an operation of that thread has to tell its client
// beside its success (the users an import left without a password, say) is gathered for the reply.
#pragma once

#include <string>

// The reply carries the text as an optional "Notes" field, which clients that do not know it ignore.
class ZOT_ReplyNotes {
public:
    ZOT_ReplyNotes();
    ~ZOT_ReplyNotes();
    ZOT_ReplyNotes(const ZOT_ReplyNotes&) = delete;
    ZOT_ReplyNotes& operator=(const ZOT_ReplyNotes&) = delete;

    // Everything added meanwhile; empty when nothing was.
    [[nodiscard]] const std::string& GetText() const { return m_text; }
    // Appends text to the innermost scope of the calling thread; without one it goes nowhere.
    static void Add(const std::string& text);

private:
    ZOT_ReplyNotes* m_outer = nullptr; // a scope further out on the same thread
    std::string m_text;
};
