/*
 * Tests a file time against bounds counted in local calendar days. The constructor reduces the
 * operator to an age range plus flags, and to at most two "at most N days old" questions. Match
 * takes the current day's frame from GetFrame, which turns those ages into start times, and Decide
 * then compares integers. Frames are shared between threads through an atomic pointer.
 */
#include "libqel/rules/ZOT_RuleTimeMatcher.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleContext.h"

#include <new>
#include <string>

ZOT_RuleTimeMatcher::ZOT_RuleTimeMatcher(Which which, uint32_t op, uint64_t firstDays, uint64_t secondDays)
    : ZOT_RuleMatcher(COST_FACTS), m_which(which), m_op(op), m_first(firstDays), m_second(secondDays) {
    switch (op) {
    case ZOT_OP_TODAY:
        m_high = 0;
        break;
    case ZOT_OP_WEEK:
        m_high = 7;
        break;
    case ZOT_OP_MONTH:
        m_high = 30;
        break;
    case ZOT_OP_YEAR:
        m_high = 365;
        break;
    case ZOT_OP_FUTURE:
        m_future = true;
        break;
    case ZOT_OP_EQ:
    case ZOT_OP_NE:
        m_low = m_high = firstDays;
        m_outside = op == ZOT_OP_NE;
        break;
    // For LT 0 the subtraction wraps round, which does no harm because m_never is tested before
    // the bounds.
    case ZOT_OP_LT:
        m_never = firstDays == 0;
        m_high = firstDays - 1;
        break;
    case ZOT_OP_LE:
        m_high = firstDays;
        break;
    case ZOT_OP_GT:
        m_never = firstDays >= NONE - 1;
        m_low = firstDays + 1;
        break;
    case ZOT_OP_GE:
        m_low = firstDays;
        break;
    case ZOT_OP_IN:
    case ZOT_OP_NI:
        // A reversed range is empty, so IN holds for no file and NI for every one.
        m_never = firstDays > secondDays;
        m_low = firstDays;
        m_high = secondDays;
        m_outside = op == ZOT_OP_NI;
        break;
    default:
        m_never = true;
        break;
    }
    if (m_high >= NONE - 1) m_high = NONE;
    if (!m_never && !m_future) {
        if (m_high != NONE) m_ages[0] = m_high;
        // "At least m_low days old" is asked as "not at most m_low - 1". EQ 3 gives the ages 3 and
        // 2: the time must lie at or after the start of the day 3 days back and before the start
        // of the day 2 days back.
        if (m_low > 0) m_ages[1] = m_low - 1;
    }
}

ZOT_RuleTimeMatcher::~ZOT_RuleTimeMatcher() = default;

const ZOT_RuleTimeMatcher::Frame* ZOT_RuleTimeMatcher::GetFrame(uint64_t now) const {
    // Pairs with the release store below, so a thread that sees the pointer also sees the filled
    // frame, without taking the lock.
    const Frame* frame = m_frame.load(std::memory_order_acquire);
    if (frame && now >= frame->todayStart && now < frame->tomorrowStart) return frame;
    std::lock_guard<std::mutex> guard(m_frameLock);
    // Another thread may have made the frame while this one waited. Relaxed order is enough here,
    // since the pointer is stored under the same lock.
    frame = m_frame.load(std::memory_order_relaxed);
    if (frame && now >= frame->todayStart && now < frame->tomorrowStart) return frame;
    auto made = std::unique_ptr<Frame>(new (std::nothrow) Frame());
    if (!made || !ZOT_GetLocalDay(now, &made->today)) return nullptr;
    made->todayStart = ZOT_GetLocalDayStart(made->today);
    // Taken from the next day's number and not by adding 24 hours, as a day with a clock change is
    // shorter or longer.
    made->tomorrowStart = ZOT_GetLocalDayStart(made->today + 1);
    for (uint32_t i = 0; i < 2; ++i) {
        // An age beyond the calendar reaches back before every time.
        const uint64_t age = m_ages[i];
        made->starts[i] =
            age == NONE || age > 4000000 ? 0 : ZOT_GetLocalDayStart(made->today - static_cast<int64_t>(age));
    }
    // A clock set back inside the day, or a zone whose midnight the conversion cannot place: the frame
    // still answers for its day, and the next call with another time makes a new one.
    m_frames.push_back(std::move(made));
    frame = m_frames.back().get();
    m_frame.store(frame, std::memory_order_release);
    return frame;
}

bool ZOT_RuleTimeMatcher::Decide(const Frame& frame, uint64_t time) const {
    const bool future = time >= frame.tomorrowStart;
    if (m_future) return future;
    bool in;
    // Tested before the future case, so an empty range stays empty for future days too; m_outside
    // then turns the answer round.
    if (m_never)
        in = false;
    else if (future)
        in = m_high == NONE; // no age: beyond every bound
    else
        in = (m_low == 0 || !AtMost(frame, time, 1)) && (m_high == NONE || AtMost(frame, time, 0));
    return in != m_outside;
}

int ZOT_RuleTimeMatcher::Match(ZOT_RuleContext& ctx) const {
    const tagZOT_FILE_DATE* date = ctx.GetTask()->GetFileDate();
    const uint64_t time = m_which == CREATION       ? date->creationTime
                          : m_which == MODIFICATION ? date->lastWriteTime
                                                    : date->lastAccessTime;
    const Frame* frame = GetFrame(ctx.GetNow());
    // Without a frame the answer is NO even for the negated operators.
    if (!frame || !Decide(*frame, time)) return NO;
    if (ctx.WantsData()) {
        int64_t day = 0;
        if (time >= frame->tomorrowStart)
            ctx.SetMatchData("future");
        else if (ZOT_GetLocalDay(time, &day))
            ctx.SetMatchData(std::to_string(frame->today - day) + " days");
    }
    return YES;
}
