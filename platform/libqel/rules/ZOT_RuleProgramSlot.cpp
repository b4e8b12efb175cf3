/*
 * Holds one compiled rule program and hands it to evaluating threads through an atomic pointer.
 * Process and Evaluate call Get, which reads that pointer without a lock; while it is null,
 * Prepare compiles under the mutex or returns the remembered failure. m_program and m_failure are
 * read and written with the mutex held.
 */
#include "libqel/rules/ZOT_RuleProgramSlot.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleProgram.h"

ZOT_RuleProgramSlot::ZOT_RuleProgramSlot() = default;
ZOT_RuleProgramSlot::~ZOT_RuleProgramSlot() = default;

ZOT_RuleProgramSlot::ZOT_RuleProgramSlot(const ZOT_RuleProgramSlot&) {}

ZOT_RuleProgramSlot& ZOT_RuleProgramSlot::operator=(const ZOT_RuleProgramSlot& other) {
    if (this != &other) Reset();
    return *this;
}

void ZOT_RuleProgramSlot::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Withdrawn before the program is deleted, so that a later Get finds null instead of a freed
    // program.
    m_ready.store(nullptr, std::memory_order_release);
    m_program.reset();
    m_failure = 0;
}

int ZOT_RuleProgramSlot::Compile(ZOT_SearchRule* rule, QEL_ConfigUser* userOptions, std::string* why,
                                 uint32_t* error) {
    std::lock_guard<std::mutex> guard(m_lock);
    return CompileLocked(rule, userOptions, why, error);
}

// The caller holds m_lock: Prepare already owns it, and one thread must not lock a std::mutex
// twice.
int ZOT_RuleProgramSlot::CompileLocked(ZOT_SearchRule* rule, QEL_ConfigUser* userOptions, std::string* why,
                                       uint32_t* error) {
    m_ready.store(nullptr, std::memory_order_release);
    m_program.reset();
    std::string reason;
    uint32_t code = 0;
    m_program = ZOT_RuleProgram::Compile(rule, userOptions, &reason, &code);
    if (why) *why = reason;
    if (!m_program) {
        // At least 1, since 0 means no failure and would make Prepare compile the rule again on
        // the next call.
        m_failure = code ? code : 1;
        if (error) *error = code;
        ZOT_REPORT(5, "ZOT_SearchRuleList::Init: the search rules cannot be used: %s", reason.c_str());
        return 0;
    }
    m_failure = 0;
    // The release store comes last and pairs with the acquire load in Get: a thread that sees the
    // pointer also sees the finished program.
    m_ready.store(m_program.get(), std::memory_order_release);
    return 1;
}

const ZOT_RuleProgram* ZOT_RuleProgramSlot::Prepare(ZOT_SearchRule* rule, uint32_t* error) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Another thread may have finished compiling while this one waited for the lock.
    const ZOT_RuleProgram* ready = m_ready.load(std::memory_order_acquire);
    if (ready) return ready;
    if (m_failure) {
        if (error) *error = m_failure;
        return nullptr;
    }
    uint32_t code = 0;
    if (!CompileLocked(rule, rule ? rule->GetUserOptions() : nullptr, nullptr, &code)) {
        if (error) *error = code;
        return nullptr;
    }
    return m_ready.load(std::memory_order_acquire);
}

int ZOT_RuleProgramSlot::Process(ZOT_SearchRule* rule, ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags,
                                 tagZOT_SEARCH_RESULT* result, uint32_t* error) {
    const ZOT_RuleProgram* program = Get(rule, error);
    if (!program) return 0;
    return program->Run(task, stop, flags, result, error);
}

int ZOT_RuleProgramSlot::Evaluate(ZOT_SearchRule* rule, ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags,
                                  uint32_t* error) {
    const ZOT_RuleProgram* program = Get(rule, error);
    if (!program) return 0;
    return program->Evaluate(task, stop, flags, error);
}
