/*
 * Keeps a per-thread stack of live scopes, linked through m_outer, so that Add reaches the
 * innermost one without a lock.
 */
#include "libtrov/protocol/ZOT_ReplyNotes.h"

namespace {

thread_local ZOT_ReplyNotes* t_innermostNotes = nullptr;

} // namespace

ZOT_ReplyNotes::ZOT_ReplyNotes() : m_outer(t_innermostNotes) {
    t_innermostNotes = this;
}

ZOT_ReplyNotes::~ZOT_ReplyNotes() {
    t_innermostNotes = m_outer;
}

void ZOT_ReplyNotes::Add(const std::string& text) {
    if (t_innermostNotes) t_innermostNotes->m_text += text;
}
