// ZOT_FailureReason: while one is alive on a thread, the first error that thread logs for its user (not
// a "Class::Method: " line for developers) is kept, so that a refused remote call can tell its client why.
#pragma once

#include <string>

class ZOT_FailureReason {
public:
    ZOT_FailureReason();
    ~ZOT_FailureReason();
    ZOT_FailureReason(const ZOT_FailureReason&) = delete;
    ZOT_FailureReason& operator=(const ZOT_FailureReason&) = delete;

    // The kept message; empty when none was logged.
    [[nodiscard]] const std::string& GetText() const { return m_text; }
    // 1 when the message names its source as "Identifier::Identifier:".
    static int IsInternal(const char* text);
    // Called by the log for every error of this thread.
    void Offer(const char* text);

private:
    ZOT_FailureReason* m_outer = nullptr; // a scope further out on the same thread
    std::string m_text;
};
