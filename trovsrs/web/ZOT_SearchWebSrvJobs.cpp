// ZOT_SearchWebSrv's periodic job pages: the job list with its polled status, the job form, and the
// enable, disable and delete controls. The jobs are the user configuration's list, guarded by its owner
// lock (the lock the task manager's job check takes); a form is read into a copy that replaces the
// stored job only when every field passed.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigPartsRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebForm.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// Lets a user list, add, edit, switch and delete periodic jobs. A changing request creates a
// ZOT_ConfigChange, edits the job list under the owner lock, lets go of the lock and ends in
// SaveAndShowList, which saves and redirects to the list; a refusal returns earlier and saves
// nothing. AddJob and EditJob share ShowPeriodicJob, which draws the form, and UpdatePeriodicJob,
// which reads it into a job object that is not in the list. The switches and deletions act only on
// a POST whose token was checked. Changes to a stored job raise its revision, which EditJob
// compares with the one its form was opened at.
constexpr uint32_t kNoJob = 0xFFFFFFFF;

// Indexed by the unit value less one, as the form's options count from 1 to 4. The order must
// therefore follow the unit constants that UpdatePeriodicJob checks against.
const char* const kUnitNames[] = {"Minutes", "Hours", "Days", "Weeks"};
// Day values count from 1 for Sunday to 7 for Saturday, so the index is the day less one.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Plain decimal digits only ("-1", "+1", " 1" and "" are not numbers here); 0 also beyond 32 bits.
int ParseDigits(const std::string& text, uint32_t* out) {
    // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the sum below far
    // from overflowing 64 bits. Leading zeros count as digits: eleven characters are refused even
    // if the number is small.
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Ten digits can still be too much: 4294967296 is refused here. On every refusal *out keeps
    // what it had, which callers use by setting a default beforehand.
    if (value > 0xFFFFFFFFull) return 0;
    *out = static_cast<uint32_t>(value);
    return 1;
}

// "HH:MM" with two digits each, 00-23 and 00-59.
bool IsTimeOfDay(const std::string& text) {
    // The length is tested first, so the fixed indexes below are within the text. "9:30" fails
    // here for its missing digit.
    if (text.size() != 5 || text[2] != ':') return false;
    for (size_t i : {0u, 1u, 3u, 4u})
        if (text[i] < '0' || text[i] > '9') return false;
    // The characters are known to be digits by now, so neither number can be negative: "23:59"
    // passes, "24:00" and "12:60" do not.
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour <= 23 && minute <= 59;
}

// The job id of the URL; kNoJob when absent or not a number.
uint32_t JobIdOf(tagZOT_HTTP_WEB_DATA* webData) {
    std::string text;
    uint32_t id = kNoJob;
    // ParseDigits leaves id alone when it fails, so a bad number keeps kNoJob. Callers look that
    // value up like any other id and answer with their invalid id message.
    if (webData->urlParams && webData->urlParams->GetField("jid", &text)) ParseDigits(text, &id);
    return id;
}

// The session id escaped for use in HTML attributes. Redirects and the back link take
// webData->sessionId as it is, since they are not written as page markup here.
std::string Sid(tagZOT_HTTP_WEB_DATA* webData) {
    return ZOT_EscapeHtml(webData->sessionId);
}

// The form token as the small forms carry it; wiped when it goes.
struct PageToken {
    // Starts as an empty string, so the pages always have a terminated text to print.
    char text[260] = "";
    PageToken(ZOT_SearchWebSrv* web, tagZOT_HTTP_WEB_DATA* webData) {
        web->BuildPostToken(webData, text, sizeof(text), nullptr);
    }
    // OPENSSL_cleanse and not memset, which a compiler may drop for a buffer that is about to go
    // out of scope.
    ~PageToken() { OPENSSL_cleanse(text, sizeof(text)); }
    // No copies, so there is one buffer to wipe.
    PageToken(const PageToken&) = delete;
    PageToken& operator=(const PageToken&) = delete;
};

// Saves the change (outside the owner lock) and leads back to the list; a failed save takes the change
// back and says which file failed and why. 1.
int SaveAndShowList(ZOT_SearchWebSrv* web, ZOT_ConfigChange* change, tagZOT_HTTP_WEB_DATA* webData) {
    if (!web->SaveUserConfigFor(webData, change)) return 1;
    return webData->response->GetPage()->RedirectTo("periodic_jobs?sid=%s", webData->sessionId) ? 1 : 0;
}

// A stored job changed here: an editor opened before cannot save over it unawares.
void Revise(ZOT_PeriodicJob* job) {
    job->SetRevision(ZOT_EditRevision::Next(job->GetRevision()));
}

// Gives the page its way back to the job list. The handlers call it before anything can fail, so
// it is set by the time an error message is written.
void SetListBackLink(tagZOT_HTTP_WEB_DATA* webData) {
    const std::string link = std::string("periodic_jobs?sid=") + webData->sessionId;
    webData->response->GetPage()->SetBackLink(link.c_str());
}

} // namespace

// ---- The list
// ---------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::PeriodicJobs(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    // Only the two pages that link here may be the Close target: the value goes into a link.
    std::string ref;
    if (!webData->urlParams->GetField("ref", &ref) || (ref != "status" && ref != "settings")) ref = "status";
    const std::string sid = Sid(webData);
    const char* s = sid.c_str();

    page->AddScript("resources/periodic_jobs.js", "text/javascript");
    if (!page->OpenPage("Schedule Periodic File Search Operations")) return 0;
    if (!AddPageHeader(webData)) return 0;
    page->AddString("<div class='caption'>Schedule Periodic File Search Operations</div>");

    // One token serves all the forms of this page, the row switches and the two for all jobs, and
    // is wiped when the method returns.
    PageToken token(this, webData);
    // Kept outside the block because the toolbar needs it after the lock is gone: without jobs
    // there is a message, and only Add and Close are offered.
    uint32_t count = 0;
    {
        // Held while the rows are written, as the job pointers and names belong to the list.
        ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_JOBS);
        ZOT_PeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
        count = jobs->Count();
        // Asked once for the whole table, so each row needs just a lookup by job id.
        const std::unordered_set<uint32_t> running = m_taskManager->GetJobsWithCommandRunning();
        if (count) {
            page->AddString(
                "<table border=0 cellpadding=0 cellspacing=0 class='periodic_jobs' id='periodic_jobs'>"
                "<tr><th width=220>Job Name</th><th>Status</th><th width=120>Tools</th></tr>");
            for (auto* item = jobs->GetHead(); item; item = item->GetNext()) {
                ZOT_PeriodicJob* job = item->GetData();
                if (!job) continue;
                const uint32_t id = job->GetJobId();
                char status[260] = "";
                job->BuildStatusString(status, sizeof(status), running.count(id) ? 1 : 0);
                const bool enabled = job->IsEnabled() != 0;
                // The row carries the job id, the same id that GetJobsStatus gives with each
                // status, so a status can be matched to its row.
                page->AddString(
                    "<tr jid='%" PRIu32 "'><td><a href='edit_job?sid=%s&amp;jid=%" PRIu32 "'>%s</a></td>"
                    "<td class='job_status'>%s</td><td class='job_tools'>",
                    id, s, id, ZOT_EscapeHtml(job->GetJobName()).c_str(), ZOT_EscapeHtml(status).c_str());
                // Switching a job is a form with a token, since EnableJob and DisableJob act on
                // POST alone. The action is the opposite of the present state: an enabled job gets
                // disable_job.
                page->AddString(
                    "<form method='POST' class='job_switch' action='%s?sid=%s&amp;jid=%" PRIu32 "'>"
                    "<input type=hidden name='token' value='%s'><button type=submit>%s</button></form>",
                    enabled ? "disable_job" : "enable_job", s, id, token.text,
                    enabled ? "Disable" : "Enable");
                // A plain link is enough here: a GET of delete_job only asks for confirmation.
                page->AddString(" <a href='delete_job?sid=%s&amp;jid=%" PRIu32 "'>Delete</a></td></tr>", s,
                                id);
            }
            page->AddString("</table>");
        }
    }
    if (!count) AddInfoMessage(page, 20, 0, "No periodic file search operations scheduled.");

    page->AddString("<div class='job_toolbar'><a class='button' href='add_job?sid=%s'>Add</a>", s);
    if (count) {
        page->AddString(
            "<form method='POST' class='job_switch' action='enable_all_jobs?sid=%s'>"
            "<input type=hidden name='token' value='%s'><button type=submit>Enable All</button></form>",
            s, token.text);
        page->AddString(
            "<form method='POST' class='job_switch' action='disable_all_jobs?sid=%s'>"
            "<input type=hidden name='token' value='%s'><button type=submit>Disable All</button></form>",
            s, token.text);
        page->AddString("<a class='button' href='delete_all_jobs?sid=%s'>Delete All</a>", s);
    }
    page->AddString("<a class='button secondary' href='%s?sid=%s'>Close</a></div>", ref.c_str(), s);
    return AddPageFooter(webData);
}

// The current status of each job as XML, without the rest of the page. The text comes from the
// same BuildStatusString call as in PeriodicJobs, so the list and its updates read alike.
int ZOT_SearchWebSrv::GetJobsStatus(tagZOT_HTTP_WEB_DATA* webData) {
    std::string inner;
    {
        // The reply is collected in a string under the lock and sent after it is released.
        ZOT_ConfigPartsRead owner(m_userConfig, ZOT_CHANGE_JOBS);
        const std::unordered_set<uint32_t> running = m_taskManager->GetJobsWithCommandRunning();
        for (auto* item = m_userConfig->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
            ZOT_PeriodicJob* job = item->GetData();
            if (!job) continue;
            char status[260] = "";
            job->BuildStatusString(status, sizeof(status), running.count(job->GetJobId()) ? 1 : 0);
            inner += "<job id=\"" + std::to_string(job->GetJobId()) + "\">";
            // The status is free text and goes through the XML escaping; the id is a number and
            // needs none.
            ZOT_AppendXml(inner, status);
            inner += "</job>";
        }
    }
    return SetXmlReply(webData, "jobs", inner);
}

// ---- The form
// ---------------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::ShowPeriodicJob(tagZOT_HTTP_WEB_DATA* webData, ZOT_PeriodicJob* job, uint32_t add,
                                      const char* warning) {
    ZOT_HttpPage* page = webData->response->GetPage();
    if (!job) return 0;
    const std::string sid = Sid(webData);
    const char* s = sid.c_str();
    const std::string name = ZOT_EscapeHtml(job->GetJobName());

    page->AddScript("resources/periodic_job.js", "text/javascript");
    if (!page->OpenPage("Periodic Job")) return 0;
    if (!AddPageHeader(webData)) return 0;
    if (add)
        page->AddString(
            "<div class='caption'>Add Periodic Job</div><form method='POST' action='add_job?sid=%s'>", s);
    else
        page->AddString("<div class='caption'>Setup Periodic Job - %s</div>"
                        "<form method='POST' action='edit_job?sid=%s&amp;jid=%" PRIu32 "'>",
                        name.c_str(), s, job->GetJobId());
    {
        // A block of its own, so the token is wiped as soon as it has been written into the form.
        PageToken token(this, webData);
        page->AddString("<input type=hidden name='token' value='%s'>", token.text);
    }
    // Lets EditJob see whether the job was saved by someone else meanwhile. A new job has nothing
    // to compare with.
    if (!add) page->AddString("<input type=hidden name='revision' value='%" PRIu32 "'>", job->GetRevision());
    if (warning) page->AddString("<p class='warning_message'>%s</p>", ZOT_EscapeHtml(warning).c_str());
    page->AddString("<table border=0 cellpadding=0 cellspacing=0 class='periodic_job'>");
    // A browser sends a checkbox only when it is ticked, so UpdatePeriodicJob goes by the field's
    // presence and does not read its value.
    page->AddString(
        "<tr><td>Enable Periodic Job:</td><td><input type=checkbox name='jenable' class='cenable' "
        "value='%" PRIu32 "'%s> <span class='form_note'>Unticked, the job is saved but does not run until "
        "it is enabled.</span></td></tr>",
        job->GetJobId(), job->IsEnabled() ? " checked" : "");
    // The name can be typed for a new job only. The read-only attribute is just a hint to the
    // browser; EditJob puts the stored name back in any case.
    page->AddString(
        "<tr><td>Job Name:</td><td><input type=text name='job_name' class='job_name' maxlength=259 "
        "value='%s'%s></td></tr>",
        name.c_str(), add ? "" : " readonly");

    page->AddString("<tr><td>Execute Job Every:</td><td><input type=text name='job_value' class='job_value' "
                    "maxlength=10 value='%" PRIu32
                    "'> <select name='job_units' id='job_units' class='job_units'>",
                    job->GetTimeValue());
    for (uint32_t u = 1; u <= 4; ++u)
        page->AddString("<option value='%" PRIu32 "'%s>%s</option>", u,
                        job->GetTimeUnits() == u ? " selected" : "", kUnitNames[u - 1]);
    page->AddString(
        "</select> At: <input type=text name='job_time' id='job_time' class='job_value' maxlength=5 "
        "value='%s'> On: <select name='job_day' id='job_day' class='job_day'>",
        ZOT_EscapeHtml(job->GetTimeOfDay()).c_str());
    for (uint32_t d = 1; d <= 7; ++d)
        page->AddString("<option value='%" PRIu32 "'%s>%s</option>", d,
                        job->GetDayOfWeek() == d ? " selected" : "", kDayNames[d - 1]);
    page->AddString("</select></td></tr>");

    page->AddString("<tr><td>Execute Commands:</td><td><div class='job_commands'>");
    {
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        // Taken inside the owner lock the callers hold, the same order as in UpdatePeriodicJob.
        // Keep it, since two threads taking two locks in opposite orders can block each other.
        ZOT_MutexLock list(*commands->GetMutex());
        for (auto* item = commands->GetHead(); item; item = item->GetNext()) {
            if (!item->GetData()) continue;
            const uint32_t id = item->GetId();
            // All the boxes share one name, so the form posts one job_commands field for each
            // ticked command.
            page->AddString("<label><input type=checkbox name='job_commands' value='%" PRIu32
                            "'%s> %s</label>",
                            id, job->IsCommandScheduled(id) ? " checked" : "",
                            ZOT_EscapeHtml(ZOT_ShownName(item->GetData()->GetName())).c_str());
        }
    }
    page->AddString("</div></td></tr></table>");
    page->AddString("<p class='message_buttons'><input type=submit value='Save'> "
                    "<input type=button value='Cancel' data-href='periodic_jobs?sid=%s'></p></form>",
                    s);
    return AddPageFooter(webData);
}

// Checks the posted form field by field and writes it into job, returning 1 when all passed. On 0
// the caller answers nothing more and returns 1 itself. Fields before the refused one are already
// set by then, so job must be a copy that can be thrown away, never a stored job. The caller holds
// the owner lock, which the name lookup needs.
int ZOT_SearchWebSrv::UpdatePeriodicJob(tagZOT_HTTP_WEB_DATA* webData, ZOT_PeriodicJob* job) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    if (!job) return 0;
    if (!CheckFormToken(webData)) return 0;
    ZOT_ConfigObj* fields = webData->request->GetPostData();
    // The text goes through "%s" so that a percent sign in it is not taken for a format; the comma
    // makes the result 0 whatever Refuse returns.
    auto refuse = [&](const char* text) { return webForm.Refuse("%s", text), 0; };

    job->SetEnabled(fields->IsFieldExists("jenable") ? 1 : 0);

    std::string text;
    if (!webForm.Field("job_name", &text) || text.empty()) return refuse("Periodic job name is missing.");
    if (const char* refusal = ZOT_PeriodicJob::NameRefusal(text)) return refuse(refusal);
    ZOT_PeriodicJob* other = nullptr;
    // Finding the name is no conflict when it belongs to the job being edited, hence the
    // comparison of ids.
    if (m_userConfig->GetPeriodicJobs()->GetJob(text.c_str(), &other) && other &&
        other->GetJobId() != job->GetJobId())
        return refuse("The specified periodic job name is already in use.");
    job->SetJobName(text.c_str());

    uint32_t value = 0;
    if (!webForm.Field("job_value", &text) || text.empty()) return refuse("Periodic job time value is missing.");
    // ParseDigits accepts 0, but a job cannot repeat every 0 units, so it is refused separately.
    if (!ParseDigits(text, &value) || value == 0)
        return refuse("Periodic job time value must be a whole number from 1 to 4294967295.");
    job->SetTimeValue(value);

    // The tests run from left to right: value is compared with the unit range only after it was
    // parsed, so the job value left in it from above is not mistaken for a unit.
    if (!webForm.Field("job_units", &text) || !ParseDigits(text, &value) || value < ZOT_JOB_UNITS_MINUTES ||
        value > ZOT_JOB_UNITS_WEEKS)
        return refuse("Periodic job time units is missing.");
    job->SetTimeUnits(value);

    // Time and day may be left out (the form disables them for the units that do not use them).
    if (webForm.Field("job_time", &text)) {
        if (!IsTimeOfDay(text)) return refuse("Set time of the day (HH:MM) to execute the job.");
        job->SetTimeOfDay(text.c_str());
    }
    if (webForm.Field("job_day", &text)) {
        if (!ParseDigits(text, &value) || value < 1 || value > 7)
            return refuse("Select the day of the week.");
        job->SetDayOfWeek(value);
    }

    // The one check the control port makes too: a time the scheduler can keep.
    if (!job->IsScheduleValid())
        return refuse(
            "The periodic job has no time it can run at: every 1 or more minutes, hours, days or weeks, "
            "within a year, at HH:MM, on a day of the week.");
    if (!fields->IsFieldExists("job_commands")) return refuse("Select at least one command to execute.");
    // The posted boxes are the complete new selection, so the old commands go first; otherwise an
    // unticked command would stay scheduled. This touches the copy, so a refusal below does not
    // cost the stored job its commands.
    job->DeleteAllCommands();
    {
        ZOT_SearchCommandList* commands = m_userConfig->GetCommandList();
        ZOT_MutexLock list(*commands->GetMutex());
        // Walks all the fields because the name repeats, once for each ticked command; a lookup by
        // name would not give the whole selection.
        for (ZOT_Field* field = fields->GetHead(); field; field = field->GetNext()) {
            if (strcmp(field->GetName(), "job_commands") != 0) continue;
            uint32_t id = kNoJob;
            ZOT_SearchCommand* command = nullptr;
            // The command must exist now: it may have been deleted while the form was open. An id
            // that is not a number is reported as 4294967295, the kNoJob it was set to.
            if (!ParseDigits(std::string(field->GetValueView()), &id) ||
                !commands->GetCommand(id, &command) || !command) {
                AddErrorMessage(page, 200, 1, "Invalid Command Id - %" PRIu32, id);
                return 0;
            }
            if (!job->AddCommand(id)) return refuse("Select at least one command to execute.");
        }
    }
    if (!job->GetScheduledCommands()->GetHead()) return refuse("Select at least one command to execute.");
    return 1;
}

// Shows an empty form on GET and creates the job on POST. The owner lock is held from the name
// check until the content is stored, so no one who takes that lock can claim the name or see the
// half-filled job in between.
int ZOT_SearchWebSrv::AddJob(tagZOT_HTTP_WEB_DATA* webData) {
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    ZOT_PeriodicJob form("");
    // Made before anything is altered, so a failed save can take the change back. It is declared
    // outside the lock's block because SaveAndShowList uses it after the lock is released.
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        if (!webForm.IsPost()) return ShowPeriodicJob(webData, &form, 1);
        // The refusal is already written as the answer, so the request counts as handled: 1, not
        // 0.
        if (!UpdatePeriodicJob(webData, &form)) return 1;
        ZOT_PeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
        ZOT_PeriodicJob* stored = nullptr;
        // The list makes the entry and gives it its id; the checked values are still in form
        // alone. From here on each failure must delete that entry again.
        if (!jobs->AddJobA(form.GetJobName(), &stored) || !stored)
            return webForm.Refuse("Cannot create periodic job.");
        const uint32_t id = stored->GetJobId();
        form.SetJobId(id);
        // The schedule is armed on the form's copy: a job that cannot run is not kept half made.
        if (form.IsEnabled() && !form.Reset()) {
            jobs->DeleteJob(id);
            return webForm.Refuse("Cannot reset periodic job ID - %" PRIu32, id);
        }
        // SetContent takes over the content of form, so the id and the revision of the new entry
        // are put there first; otherwise the form's own would replace them.
        form.SetRevision(stored->GetRevision());
        if (!stored->SetContent(&form)) {
            jobs->DeleteJob(id);
            return webForm.Refuse("Cannot update periodic job.");
        }
    }
    return SaveAndShowList(this, &change, webData);
}

// Shows the stored job on GET and replaces its content on POST. The order on a POST is: read and
// check the form, compare revisions, arm the schedule, raise the revision, store. The stored job
// is not touched before the last step, so any earlier return leaves it and its next run as they
// were.
int ZOT_SearchWebSrv::EditJob(tagZOT_HTTP_WEB_DATA* webData) {
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    const uint32_t id = JobIdOf(webData);
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJob* stored = nullptr;
        // Looked up anew on each request, under the lock: the job may have been deleted since the
        // list or the form was shown.
        if (!m_userConfig->GetPeriodicJobs()->GetJob(id, &stored) || !stored)
            return webForm.Refuse("Invalid periodic job ID - %" PRIu32, id);
        if (!webForm.IsPost()) return ShowPeriodicJob(webData, stored, 0);
        // Starts as a copy, so what the form leaves out, such as a disabled time or day field,
        // keeps its stored value.
        ZOT_PeriodicJob form(*stored);
        if (!UpdatePeriodicJob(webData, &form)) return 1;
        // The name is read-only here: the list finds the job by it.
        form.SetJobName(stored->GetJobName());
        form.SetJobId(id);
        // Saved by another session or client since this form was shown: the form comes back with what
        // was typed (and the revision it was opened at), the stored job stays. A form without the
        // field (a page from before) is not checked.
        uint32_t opened = 0;
        if (webForm.Number("revision", &opened) && ZOT_EditRevision::IsStale(opened, stored->GetRevision())) {
            // Keeping the old revision means that submitting this same form again is compared the
            // same way and refused again; the user has to open the job anew.
            form.SetRevision(opened);
            const std::string why =
                "The periodic job " + std::string(stored->GetJobName()) + " " +
                ZOT_EditRevision::CHANGED_MEANWHILE +
                ": your changes were not saved. Open it again to edit what is stored now.";
            return ShowPeriodicJob(webData, &form, 0, why.c_str());
        }
        // Saving an enabled job arms it afresh from the new schedule, even when no field was
        // changed.
        if (form.IsEnabled() && !form.Reset())
            return webForm.Refuse("Cannot reset periodic job - %" PRIu32, id);
        // The form still has the stored job's revision from the copy, so this gives the next one,
        // and other editors opened before now count as stale.
        Revise(&form);
        if (!stored->SetContent(&form)) return webForm.Refuse("Cannot update periodic job.");
    }
    return SaveAndShowList(this, &change, webData);
}

// ---- Enable, disable, delete
// ---------------------------------------------------------------------------------------------

int ZOT_SearchWebSrv::EnableJob(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    // A GET changes nothing: it shows the list.
    if (!webForm.IsPost()) return PeriodicJobs(webData);
    if (!CheckFormToken(webData)) return 1;
    const uint32_t id = JobIdOf(webData);
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        if (!m_userConfig->GetPeriodicJobs()->GetJob(id, &job) || !job)
            return AddErrorMessage(page, 200, 0, "Invalid periodic job ID - %" PRIu32, id), 1;
        // An enabled job keeps its armed schedule: enabling it again must not move its next run.
        if (!job->IsEnabled()) {
            // Switched on before Reset and off again when it fails, so no job stays enabled
            // without an armed schedule. Revise comes last, as a failed attempt changes nothing an
            // editor would need to know about.
            job->SetEnabled(1);
            if (!job->Reset()) {
                job->SetEnabled(0);
                return AddErrorMessage(page, 200, 0, "Cannot reset periodic job - %" PRIu32, id), 1;
            }
            Revise(job);
        }
    }
    return SaveAndShowList(this, &change, webData);
}

// Switches one job off. Nothing has to be armed, so unlike EnableJob it cannot fail once the job
// is found.
int ZOT_SearchWebSrv::DisableJob(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    // A GET changes nothing: it shows the list.
    if (!webForm.IsPost()) return PeriodicJobs(webData);
    if (!CheckFormToken(webData)) return 1;
    const uint32_t id = JobIdOf(webData);
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        if (!m_userConfig->GetPeriodicJobs()->GetJob(id, &job) || !job)
            return AddErrorMessage(page, 200, 0, "Invalid periodic job - %" PRIu32, id), 1;
        // Tested before the flag is cleared, as afterwards it would never be true. A job that was
        // already off keeps its revision, so an open editor is not turned away for nothing.
        if (job->IsEnabled()) Revise(job);
        job->SetEnabled(0);
    }
    return SaveAndShowList(this, &change, webData);
}

// Switches on every job that is off, all or none: one schedule that cannot be armed takes back the
// whole request.
int ZOT_SearchWebSrv::EnableAllJobs(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    // A GET changes nothing: it shows the list.
    if (!webForm.IsPost()) return PeriodicJobs(webData);
    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        for (auto* item = m_userConfig->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
            ZOT_PeriodicJob* job = item->GetData();
            // Jobs already enabled are passed over and keep their next run and revision, as in
            // EnableJob.
            if (!job || job->IsEnabled()) continue;
            job->SetEnabled(1);
            if (!job->Reset()) {
                // Nothing of it stays: the jobs enabled before this one go back too.
                const uint32_t failed = job->GetJobId();
                change.Undo();
                return AddErrorMessage(page, 200, 0,
                                       "Cannot reset periodic job - %" PRIu32 "; no job was enabled", failed),
                       1;
            }
            Revise(job);
        }
    }
    return SaveAndShowList(this, &change, webData);
}

// Switches off the jobs that are on. Nothing here can fail halfway, so there is no Undo as in
// EnableAllJobs.
int ZOT_SearchWebSrv::DisableAllJobs(tagZOT_HTTP_WEB_DATA* webData) {
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    // A GET changes nothing: it shows the list.
    if (!webForm.IsPost()) return PeriodicJobs(webData);
    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        for (auto* item = m_userConfig->GetPeriodicJobs()->GetHead(); item; item = item->GetNext())
            if (ZOT_PeriodicJob* job = item->GetData(); job && job->IsEnabled()) {
                Revise(job);
                job->SetEnabled(0);
            }
    }
    return SaveAndShowList(this, &change, webData);
}

// A GET asks, a POST deletes. The two are separate requests and each looks the job up for itself.
int ZOT_SearchWebSrv::DeleteJob(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    const uint32_t id = JobIdOf(webData);
    if (!webForm.IsPost()) {
        std::string name;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_PeriodicJob* job = nullptr;
            if (!m_userConfig->GetPeriodicJobs()->GetJob(id, &job) || !job)
                return AddErrorMessage(page, 200, 0, "Invalid periodic job ID - %" PRIu32, id), 1;
            // Copied so that the page can be built after the lock is released, when the job itself
            // may already be gone.
            name = job->GetJobName();
        }
        const std::string sid = Sid(webData);
        if (!page->OpenPage("Delete Periodic Job")) return 0;
        if (!AddPageHeader(webData)) return 0;
        PageToken token(this, webData);
        // The id travels in the form's address, so the POST finds it through JobIdOf just as the
        // GET did.
        page->AddString("<form method='POST' action='delete_job?sid=%s&amp;jid=%" PRIu32 "'>"
                        "<input type=hidden name='token' value='%s'>",
                        sid.c_str(), id, token.text);
        page->AddString("<div class='error_message'><p><b>Warning</b>: %s - periodic job will be deleted.</p>"
                        "<p>Are you sure you want to delete the periodic job?</p>",
                        ZOT_EscapeHtml(name).c_str());
        page->AddString("<p class='message_buttons'><input type=submit value='Yes'> "
                        "<input type=button value='No' data-href='periodic_jobs?sid=%s'></p></div></form>",
                        sid.c_str());
        return AddPageFooter(webData);
    }
    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // Fails when the job was deleted between the question and the answer; the user then gets
        // the message and nothing is saved.
        if (!m_userConfig->GetPeriodicJobs()->DeleteJob(id))
            return AddErrorMessage(page, 200, 0, "Invalid periodic job ID - %" PRIu32, id), 1;
    }
    return SaveAndShowList(this, &change, webData);
}

// The same question and answer for the whole list. No ids are carried along, so a POST also
// removes jobs that were added after the question was shown.
int ZOT_SearchWebSrv::DeleteAllJobs(tagZOT_HTTP_WEB_DATA* webData) {
    ZOT_HttpPage* page = webData->response->GetPage();
    const ZOT_WebForm webForm(this, webData);
    SetListBackLink(webData);
    if (!webForm.IsPost()) {
        const std::string sid = Sid(webData);
        if (!page->OpenPage("Delete All Periodic Jobs")) return 0;
        if (!AddPageHeader(webData)) return 0;
        PageToken token(this, webData);
        page->AddString("<form method='POST' action='delete_all_jobs?sid=%s'><input type=hidden name='token' "
                        "value='%s'>",
                        sid.c_str(), token.text);
        page->AddString("<div class='error_message'><p><b>Warning</b>: All periodic jobs will be deleted.</p>"
                        "<p>Are you sure you want to delete all periodic jobs?</p>");
        page->AddString("<p class='message_buttons'><input type=submit value='Yes'> "
                        "<input type=button value='No' data-href='periodic_jobs?sid=%s'></p></div></form>",
                        sid.c_str());
        return AddPageFooter(webData);
    }
    // Ahead of the change and the lock, so a POST with a bad token does not reach the job list.
    if (!CheckFormToken(webData)) return 1;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_JOBS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->GetPeriodicJobs()->ClearAll();
    }
    return SaveAndShowList(this, &change, webData);
}
