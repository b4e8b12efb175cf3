/*
 * Checks the state that one file task carries: type keywords, defaults, reset, digests, bounded
 * texts, extension parsing, dates and copying. A task object is reused for one file after another,
 * so Reset has to bring back the state of a new task while its ids survive. The digest and text
 * setters answer 1 when the value was taken whole and 0 otherwise, but they differ in what they
 * leave behind: a long text is stored cut, a long digest is refused.
 */
#include "libqel/command/ZOT_FileTask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(ZOT_FileTask, TaskKeywords) {
    // The valid types have gaps: 4 and 5 give ERR although 6 is DIR, so an upper bound alone does
    // not decide whether a type is valid.
    struct Case {
        uint32_t type;
        const char* keyword;
    } cases[] = {{0, "CANCEL"}, {1, "SCAN"}, {2, "CRC"}, {3, "SIG"},         {4, "ERR"},
                 {5, "ERR"},    {6, "DIR"},  {7, "ERR"}, {0xFFFFFFFF, "ERR"}};
    for (const Case& c : cases) {
        ZOT_FileTask task(c.type);
        EXPECT_STREQ(task.GetTaskDescr(), c.keyword) << c.type;
    }
}

TEST(ZOT_FileTask, NewTaskState) {
    ZOT_FileTask task;
    EXPECT_EQ(task.GetTaskType(), 1u);
    // Status, status code, hard links and action id do not start at 0, so zeroing the fields would
    // not be enough to make a new task.
    EXPECT_EQ(task.GetStatus(), 10u);
    EXPECT_EQ(task.GetStatusCode(), 1u);
    EXPECT_EQ(task.GetHardLinks(), 1u);
    EXPECT_EQ(task.GetActionId(), 0xFFFFFFFFu);
    EXPECT_STREQ(task.GetFullName(), "");
    EXPECT_STREQ(task.GetScanRoot(), "");
    EXPECT_STREQ(task.GetDestFileName(), "");
}

TEST(ZOT_FileTask, ResetKeepsIdsAndEmptiesTheRest) {
    ZOT_FileTask task(1);
    task.SetId(7);
    task.SetSessionId(3);
    task.SetWorkerId(4);
    task.SetWorkerTaskId(5);
    // The ids set above must survive. From here on the values differ from what Reset has to leave,
    // so a field it skips shows up in the checks below.
    task.SetFullName("/srv/a.txt");
    task.SetFileName("a.txt");
    task.SetDirName("/srv");
    task.SetFileExt("txt");
    const unsigned char digest[4] = {1, 2, 3, 4};
    task.SetSignature(digest, 4);
    task.SetRefSignature(digest, 2);
    task.GetFileInfo()->infoWord = 9;
    task.SetSize(123);
    task.SetFileDate(1, 2, 3);
    task.SetDirAttributes(0x10);
    tagZOT_FILE_DATE dirDate{4, 5, 6};
    task.SetDirDate(&dirDate);
    task.SetStatus(1);
    task.SetStatusCode(0);
    task.SetScanMode(2);
    task.SetCrc(0xABCD);
    task.SetAttributes(0x20);
    task.SetHardLinks(3);
    task.SetLastFileInDirectory(1);
    task.SetLinkFile(1);
    task.SetCompressedFile(1);
    task.AddMatch();
    task.SetSizeOnDisk(4096);
    int marker = 0;
    // The task is given the address of a local variable, so Reset may forget the pointer but must
    // not free it.
    task.SetUserData(&marker);
    task.SetDirectScan(1);
    task.SetDestError(1);
    task.SetActionId(8);
    task.SetUserName("alice");
    task.SetDirUserName("root");
    task.SetErrorObjectName("/srv/a.txt");
    task.SetErrorDescription("Permission denied");

    // The argument becomes the new type, 2 in place of 1, so one call both empties the task and
    // sets what it does next.
    task.Reset(2);

    EXPECT_EQ(task.GetId(), 7u);
    EXPECT_EQ(task.GetSessionId(), 3u);
    EXPECT_EQ(task.GetWorkerId(), 4u);
    EXPECT_EQ(task.GetWorkerTaskId(), 5u);
    EXPECT_EQ(task.GetTaskType(), 2u);
    EXPECT_EQ(task.GetStatus(), 10u);
    EXPECT_EQ(task.GetStatusCode(), 1u);
    EXPECT_EQ(task.GetHardLinks(), 1u);
    EXPECT_EQ(task.GetActionId(), 0xFFFFFFFFu);
    for (const tagQEL_FILE_INFO* info : {task.GetFileInfo(), task.GetRefFileInfo()}) {
        EXPECT_STREQ(info->fullName, "");
        EXPECT_STREQ(info->fileName, "");
        EXPECT_STREQ(info->dirName, "");
        EXPECT_STREQ(info->fileExt, "");
        EXPECT_EQ(info->sigLength, 0u);
        // The first byte was 1 in both digests, so resetting only the length would fail here.
        EXPECT_EQ(info->signature[0], 0);
        EXPECT_EQ(info->infoWord, 0u);
        EXPECT_EQ(info->size, 0u);
        // The times were 1, 2 and 3 in the task's own file record, so a single one left over makes
        // the sum nonzero.
        EXPECT_EQ(info->fileDate.creationTime + info->fileDate.lastWriteTime + info->fileDate.lastAccessTime,
                  0u);
    }
    EXPECT_EQ(task.GetDirAttributes(), 0u);
    EXPECT_EQ(task.GetDirDate()->creationTime + task.GetDirDate()->lastWriteTime, 0u);
    EXPECT_EQ(task.GetScanMode(), 0u);
    EXPECT_EQ(task.GetCrc(), 0u);
    EXPECT_EQ(task.GetAttributes(), 0u);
    EXPECT_EQ(task.IsLastFileInDirectory() + task.IsLinkFile() + task.IsCompressedFile(), 0);
    EXPECT_EQ(task.IsDirectScan() + task.IsDestError(), 0);
    EXPECT_EQ(task.GetMatchCount(), 0u);
    EXPECT_EQ(task.GetSizeOnDisk(), 0u);
    EXPECT_EQ(task.GetUserData(), nullptr);
    // A reused task never carries the previous file's owner or error.
    EXPECT_STREQ(task.GetUserName(), "");
    EXPECT_STREQ(task.GetDirUserName(), "");
    EXPECT_STREQ(task.GetErrorObjectName(), "");
    EXPECT_STREQ(task.GetErrorDescription(), "");
}

TEST(ZOT_FileTask, SignatureLengthIsChecked) {
    ZOT_FileTask task;
    // One byte more than the longest digest accepted, so the same buffer serves the last valid
    // length, 260, and the first refused one.
    unsigned char bytes[261];
    for (int i = 0; i < 261; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(task.SetSignature(bytes, 260), 1);
    EXPECT_EQ(task.GetSigLength(), 260u);
    // The byte pattern wraps at 256, so index 259 holds 3; finding it shows that the copy reaches
    // the last byte.
    EXPECT_EQ(task.GetSignature()[259], 259 % 256);
    // Too long, or bytes missing: refused, the stored digest stays.
    EXPECT_EQ(task.SetSignature(bytes, 261), 0);
    EXPECT_EQ(task.SetSignature(nullptr, 4), 0);
    EXPECT_EQ(task.GetSigLength(), 260u);
    EXPECT_EQ(task.SetRefSignature(bytes, 261), 0);
    // Starting one byte in makes the first stored byte 1, which a buffer that was merely zeroed
    // could not show.
    EXPECT_EQ(task.SetRefSignature(bytes + 1, 32), 1);
    EXPECT_EQ(task.GetRefSigLength(), 32u);
    EXPECT_EQ(task.GetRefSignature()[0], 1);
    // Null is accepted together with length 0 and empties the digest; it is refused only when
    // bytes are announced.
    EXPECT_EQ(task.SetSignature(nullptr, 0), 1);
    EXPECT_EQ(task.GetSigLength(), 0u);
}

TEST(ZOT_FileTask, TextSettersAreBounded) {
    // Member pointers let one loop put each text field through the same checks. The capacity
    // includes the terminating zero, so 64 means at most 63 characters.
    struct Case {
        int (ZOT_FileTask::*set)(const char*);
        const char* (ZOT_FileTask::*get)() const;
        size_t capacity;
    } cases[] = {
        {&ZOT_FileTask::SetFullName, &ZOT_FileTask::GetFullName, 4096},
        {&ZOT_FileTask::SetFileName, &ZOT_FileTask::GetFileName, 1024},
        {&ZOT_FileTask::SetDirName, &ZOT_FileTask::GetDirName, 4096},
        {&ZOT_FileTask::SetFileExt, &ZOT_FileTask::GetFileExt, 64},
        {&ZOT_FileTask::SetScanRoot, &ZOT_FileTask::GetScanRoot, 4096},
        {&ZOT_FileTask::SetDestFileName, &ZOT_FileTask::GetDestFileName, 4096},
        {&ZOT_FileTask::SetSourceSignature, &ZOT_FileTask::GetSourceSignature, 260},
        {&ZOT_FileTask::SetErrorObjectName, &ZOT_FileTask::GetErrorObjectName, 4096},
        {&ZOT_FileTask::SetErrorDescription, &ZOT_FileTask::GetErrorDescription, 260},
        {&ZOT_FileTask::SetUserName, &ZOT_FileTask::GetUserName, 260},
        {&ZOT_FileTask::SetDirUserName, &ZOT_FileTask::GetDirUserName, 260},
    };
    auto task = std::make_unique<ZOT_FileTask>();
    for (const Case& c : cases) {
        std::string fits(c.capacity - 1, 'f');
        std::string tooLong(c.capacity + 100, 'l');
        EXPECT_EQ(((*task).*c.set)(fits.c_str()), 1) << c.capacity;
        EXPECT_EQ(std::string(((*task).*c.get)()), fits);
        // A result of 0 does not mean that the field kept its old text: the new one is stored, cut
        // to capacity minus one.
        EXPECT_EQ(((*task).*c.set)(tooLong.c_str()), 0) << c.capacity;
        EXPECT_EQ(std::string(((*task).*c.get)()), tooLong.substr(0, c.capacity - 1));
        // Null counts as an empty text and succeeds, wiping the cut text of the step before.
        EXPECT_EQ(((*task).*c.set)(nullptr), 1);
        EXPECT_STREQ(((*task).*c.get)(), "");
    }
}

TEST(ZOT_FileTask, ExtractFileExtension) {
    // 64 characters and a terminator do not fit the 64 bytes of the extension field. Such an
    // extension is dropped whole, not cut.
    std::string longExt = "x." + std::string(64, 'e');
    // The file name is used first and the full name when that is empty. In a full name a dot
    // before the last slash does not count, so /srv/a.b/noext has no extension. A single leading
    // dot, as in .profile, starts none either, and the case of the letters is kept.
    struct Case {
        const char* fileName;
        const char* fullName;
        const char* ext;
    } cases[] = {
        {"a.txt", "", "txt"},      {"archive.tar.gz", "", "gz"},
        {".profile", "", ""},      {"..hidden.conf", "", "conf"},
        {"name.", "", ""},         {"noext", "", ""},
        {"", "/srv/dir/y.c", "c"}, {"", "/srv/a.b/noext", ""},
        {"", "plain.md", "md"},    {longExt.c_str(), "", ""},
        {"Photo.JPG", "", "JPG"},
    };
    for (const Case& c : cases) {
        ZOT_FileTask task;
        // The old value shows that a name without an extension clears the field instead of leaving
        // the previous file's extension in place.
        task.SetFileExt("stale");
        task.SetFileName(c.fileName);
        task.SetFullName(c.fullName);
        task.ExtractFileExtension();
        EXPECT_STREQ(task.GetFileExt(), c.ext) << c.fileName << " " << c.fullName;
    }
}

TEST(ZOT_FileTask, DatesAndCopies) {
    auto task = std::make_unique<ZOT_FileTask>();
    task->SetFileDate(10, 20, 30);
    EXPECT_EQ(task->GetFileDate()->creationTime, 10u);
    EXPECT_EQ(task->GetFileDate()->lastWriteTime, 20u);
    EXPECT_EQ(task->GetFileDate()->lastAccessTime, 30u);
    task->SetModificationDate(25);
    EXPECT_EQ(task->GetFileDate()->lastWriteTime, 25u);
    task->SetFullName("/srv/original");
    ZOT_FileTask copy(*task);
    task->SetFullName("/srv/changed");
    // The original is changed and then destroyed before the copy is read, so a copy that shared
    // its storage would be caught.
    task.reset();
    EXPECT_STREQ(copy.GetFullName(), "/srv/original");
    EXPECT_EQ(copy.GetFileDate()->lastWriteTime, 25u);
}
