// ZOT_EditRevision: the count of saved edits that a stored object (a command, a job, a user, the server's
// settings) carries, so that a save made from a copy read before another client's save is refused instead
// of undoing that save.
#pragma once

#include <cstdint>
#include <cstring>

class ZOT_ConfigObj;

class ZOT_EditRevision {
public:
    // The words of that refusal: the server says them, and a client finds them in its reason to keep
    // the editor open with what was typed.
    static constexpr const char* CHANGED_MEANWHILE =
        "was changed by another user since this editor opened it";

    // The revision after one more saved edit; never 0, which stands for "not known".
    static constexpr uint32_t Next(uint32_t revision) { return revision == 0xFFFFFFFFu ? 1 : revision + 1; }
    // 1 when a copy read at revision sent must not be saved over the stored one. A copy without a
    // revision (0: an older client, or one built from nothing) is not checked, as before.
    static constexpr int IsStale(uint32_t sent, uint32_t stored) { return sent != 0 && sent != stored; }
    // 1 when obj carries no revision or one that reads. Otherwise 0, and the refusal is logged as the
    // client's reason ("<what> was not saved: malformed value of Revision - <text>"): a revision that
    // does not read must not pass as "not known", which is never checked.
    // field names the count where the object calls it otherwise ("SettingsRevision").
    static int IsSentReadable(const ZOT_ConfigObj* obj, const char* what, const char* field = "Revision");
    // 1 when a refusal's reason is that one.
    static int IsChangedMeanwhile(const char* reason) {
        return reason && strstr(reason, CHANGED_MEANWHILE) ? 1 : 0;
    }
};
