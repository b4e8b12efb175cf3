// ZOT_RuleProgramSlot: where a rule keeps its prepared form (ZOT_RuleProgram) between evaluations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class QEL_ConfigUser;
class ZOT_Event;
class ZOT_FileTask;
class ZOT_RuleProgram;
class ZOT_SearchRule;
struct tagZOT_SEARCH_RESULT;

// A rule is prepared by Compile (its Init does it once per search) or, when evaluated without Init, on
// first use. Get is safe from several evaluating threads at once; Compile and Reset are not, and must
// not run while the rule is evaluated (the rule list is not thread-safe for changes either). A rule
// changed after its preparation is evaluated as prepared until it is prepared again. A failed
// preparation is remembered (and logged once) until the next Compile or Reset. Copies start empty: a
// copied rule prepares itself.
class ZOT_RuleProgramSlot {
public:
    ZOT_RuleProgramSlot();
    ~ZOT_RuleProgramSlot();
    ZOT_RuleProgramSlot(const ZOT_RuleProgramSlot&);
    ZOT_RuleProgramSlot& operator=(const ZOT_RuleProgramSlot&);

    // Prepares rule now; 0 (logged) with the reason in *why and *error when it cannot be used.
    int Compile(ZOT_SearchRule* rule, QEL_ConfigUser* userOptions, std::string* why, uint32_t* error);
    // The prepared program, prepared now when needed; null with *error when the rule cannot be used.
    const ZOT_RuleProgram* Get(ZOT_SearchRule* rule, uint32_t* error) {
        const ZOT_RuleProgram* ready = m_ready.load(std::memory_order_acquire);
        return ready ? ready : Prepare(rule, error);
    }
    // Forgets the prepared program (or the failure).
    void Reset();

    // DoProcess and Evaluate of the rule that holds the slot (see ZOT_SearchRule and ZOT_SearchRuleList).
    int Process(ZOT_SearchRule* rule, ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags,
                tagZOT_SEARCH_RESULT* result, uint32_t* error);
    int Evaluate(ZOT_SearchRule* rule, ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, uint32_t* error);

private:
    const ZOT_RuleProgram* Prepare(ZOT_SearchRule* rule, uint32_t* error);
    int CompileLocked(ZOT_SearchRule* rule, QEL_ConfigUser* userOptions, std::string* why, uint32_t* error);

    std::atomic<const ZOT_RuleProgram*> m_ready{nullptr};
    std::unique_ptr<ZOT_RuleProgram> m_program;
    std::mutex m_lock;      // first use from several threads
    uint32_t m_failure = 0; // error of a failed preparation, 0 when none was tried or it worked
};
