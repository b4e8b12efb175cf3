/*
 * Answers what rules ask about one file: names, owner, group, hashes, EXIF data and the current
 * time. Names build on each other, so the extension can come from the file name, which can come
 * from the full path. Answers that need the file itself reach it by the full path, keep either the
 * result or the error, and repeat it on later calls without trying again. Views and pointers
 * handed out can point into the context's own buffers, so they must not be used after it is gone.
 */
#include "libqel/rules/ZOT_RuleContext.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace {

// EXIF data sits near the start of a file; the loader is fed at most this much.
constexpr size_t MAX_EXIF_BYTES = 1024 * 1024;

// The extension of a name as ZOT_FileTask::ExtractFileExtension finds it: the text after the last '.',
// none for a name that starts with its only dot, ends in a dot, or whose extension would not fit.
std::string_view ExtensionOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string_view ext = name.substr(dot + 1);
    return ext.size() < 64 ? ext : std::string_view{};
}

// The numbers are shared with GetDigest, where kind k is also bit k of the mask and row k of
// m_digests; the three must stay in step.
const EVP_MD* DigestOf(uint32_t kind) {
    switch (kind) {
    case 0:
        return EVP_sha256();
    case 1:
        return EVP_sha1();
    case 2:
        return EVP_md5();
    default:
        return nullptr;
    }
}

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

void ZOT_RuleContext::FreeExif() {
    exif_data_unref(m_exif);
    m_exif = nullptr;
}

// Each name is taken from the task when first asked for (the task's arrays are large and far apart,
// so nothing is read that no rule needs) and derived from the full name where the task has none.
std::string_view ZOT_RuleContext::GetFullName() {
    if (!(m_done & FULL_NAME)) {
        // Set before the work, so a file without a name is not looked up again for each rule; an
        // empty view is then the lasting answer.
        m_done |= FULL_NAME;
        m_fullName = m_task->GetFullName();
        if (m_fullName.empty()) {
            std::string_view name = m_task->GetFileName();
            if (!name.empty()) {
                m_builtFullName.assign(m_task->GetDirName());
                if (m_builtFullName.empty() || m_builtFullName.back() != '/') m_builtFullName += '/';
                m_builtFullName.append(name);
                // m_fullName now points into m_builtFullName, which must not change from here on.
                m_fullName = m_builtFullName;
            }
        }
    }
    return m_fullName;
}

std::string_view ZOT_RuleContext::GetFileName() {
    if (!(m_done & FILE_NAME)) {
        m_done |= FILE_NAME;
        m_fileName = m_task->GetFileName();
        if (m_fileName.empty()) {
            std::string_view full = GetFullName();
            size_t slash = full.rfind('/');
            m_fileName = slash == std::string_view::npos ? full : full.substr(slash + 1);
        }
    }
    return m_fileName;
}

std::string_view ZOT_RuleContext::GetDirPath() {
    if (!(m_done & DIR_PATH)) {
        m_done |= DIR_PATH;
        m_dirPath = m_task->GetDirName();
        if (m_dirPath.empty()) {
            std::string_view full = GetFullName();
            size_t slash = full.rfind('/');
            // A slash at position 0 is itself the directory: "/a.txt" gives "/", while
            // "/data/a.txt" gives "/data". A path without a slash leaves the directory empty.
            if (slash != std::string_view::npos) m_dirPath = full.substr(0, slash == 0 ? 1 : slash);
        }
        // Stops at one character so that the root keeps its '/'; "/data//" becomes "/data".
        while (m_dirPath.size() > 1 && m_dirPath.back() == '/')
            m_dirPath.remove_suffix(1);
    }
    return m_dirPath;
}

std::string_view ZOT_RuleContext::GetDirName() {
    std::string_view dir = GetDirPath();
    size_t slash = dir.rfind('/');
    // The root has no name after its slash, so it is returned as "/" rather than as an empty text.
    return slash == std::string_view::npos || dir.size() == 1 ? dir : dir.substr(slash + 1);
}

std::string_view ZOT_RuleContext::GetExtension() {
    if (!(m_done & EXTENSION)) {
        m_done |= EXTENSION;
        m_extension = m_task->GetFileExt();
        if (m_extension.empty()) m_extension = ExtensionOf(GetFileName());
    }
    return m_extension;
}

uint64_t ZOT_RuleContext::GetNow() {
    // UINT64_MAX means not read yet. One reading serves all rules, so two rules about age measure
    // the file from the same instant.
    if (m_now == UINT64_MAX) m_now = ZOT_GetAbsTime();
    return m_now;
}

int ZOT_RuleContext::StatFile() {
    if (!m_statDone) {
        m_statDone = true;
        std::string path(GetFullName());
        tagZOT_FILE_INFO info{};
        uint32_t error = 0;
        // The entry itself: a link's owner is the link's, as the scanner reports it.
        if (ZOT_GetFileInfo(AT_FDCWD, path.c_str(), nullptr, 0, &info, &error)) {
            m_uid = info.uid;
            m_gid = info.gid;
        } else {
            // A failure reported without a code still has to count as one, because a zero
            // m_statError means success and would pass off id 0 as the file's owner.
            m_statError = error ? error : ENOENT;
        }
    }
    if (m_statError) return SetError(m_statError);
    return 1;
}

int ZOT_RuleContext::GetOwnerName(std::string_view* name) {
    if (!m_ownerDone) {
        // The task's own owner name saves examining the file. m_ownerDone is set only once a name
        // is in the buffer, so after a failure each call goes through StatFile again, which
        // returns the error it kept.
        const char* known = m_task->GetUserName();
        if (known && *known) {
            ZOT_StrnCpy(m_owner, known, sizeof(m_owner));
        } else {
            if (!StatFile()) return 0;
            ZOT_GetOwnerName(m_uid, m_owner, sizeof(m_owner));
        }
        m_ownerDone = true;
    }
    *name = m_owner;
    return 1;
}

int ZOT_RuleContext::GetGroupName(std::string_view* name) {
    if (!m_groupDone) {
        if (!StatFile()) return 0;
        ZOT_GetGroupName(m_gid, m_group, sizeof(m_group));
        m_groupDone = true;
    }
    *name = m_group;
    return 1;
}

int ZOT_RuleContext::GetDigest(uint32_t kind, const unsigned char** digest, uint32_t* length) {
    if (kind > 2) return SetError(ZOT_RULE_ERR_INVALID_RULE);
    if (!m_digestsDone) {
        m_digestsDone = true;
        // The first call computes the kinds announced at construction together with the one asked
        // for: a mask of 4 and kind 0 give 5, SHA-256 and MD5 in one pass. No later call reads
        // again, so the constructor's mask has to name each kind that rules will ask for.
        uint32_t kinds = m_digestKinds | (1u << kind);
        std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx[3];
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(kinds & (1u << k))) continue;
            ctx[k].reset(EVP_MD_CTX_new());
            if (!ctx[k] || !EVP_DigestInit_ex(ctx[k].get(), DigestOf(k), nullptr)) {
                m_digestError = ZOT_RULE_ERR_NO_MEMORY;
                break;
            }
        }
        ZOT_RuleFileReader reader(m_stop);
        std::string path(GetFullName());
        char* buffer = ZOT_RuleFileReader::GetBuffer();
        if (!m_digestError && !buffer) m_digestError = ZOT_RULE_ERR_NO_MEMORY;
        if (!m_digestError && reader.Open(path.c_str(), &m_digestError) && reader.IsRegular()) {
            const size_t size = ZOT_RuleFileReader::CHUNK_SIZE + ZOT_RuleFileReader::CARRY_SIZE;
            for (;;) {
                ssize_t got = reader.Read(buffer, size, &m_digestError);
                if (got < 0) break;
                if (got == 0) {
                    for (uint32_t k = 0; k < 3; ++k) {
                        unsigned int len = 0;
                        if (ctx[k] && EVP_DigestFinal_ex(ctx[k].get(), m_digests[k], &len))
                            m_digestLength[k] = len;
                    }
                    break;
                }
                for (uint32_t k = 0; k < 3; ++k)
                    if (ctx[k]) EVP_DigestUpdate(ctx[k].get(), buffer, static_cast<size_t>(got));
            }
        }
    }
    if (m_digestError) return SetError(m_digestError);
    *digest = m_digests[kind];
    *length = m_digestLength[kind];
    return 1;
}

int ZOT_RuleContext::GetExif(_ExifData** data) {
    if (!m_exifDone) {
        m_exifDone = true;
        ZOT_RuleFileReader reader(m_stop);
        std::string path(GetFullName());
        char* buffer = ZOT_RuleFileReader::GetBuffer();
        if (!buffer) m_exifError = ZOT_RULE_ERR_NO_MEMORY;
        if (!m_exifError && reader.Open(path.c_str(), &m_exifError) && reader.IsRegular()) {
            ExifLoader* loader = exif_loader_new();
            if (!loader) {
                m_exifError = ZOT_RULE_ERR_NO_MEMORY;
            } else {
                size_t fed = 0;
                while (fed < MAX_EXIF_BYTES) {
                    ssize_t got = reader.Read(buffer, ZOT_RuleFileReader::CHUNK_SIZE, &m_exifError);
                    if (got <= 0) break;
                    fed += static_cast<size_t>(got);
                    if (!exif_loader_write(loader, reinterpret_cast<unsigned char*>(buffer),
                                           static_cast<unsigned int>(got)))
                        break;
                }
                // Null here means no EXIF data and is a valid answer; the context owns the result
                // until FreeExif. After a read error the part already fed is not used.
                if (!m_exifError) m_exif = exif_loader_get_data(loader);
                exif_loader_unref(loader);
            }
        }
    }
    if (m_exifError) return SetError(m_exifError);
    *data = m_exif;
    return 1;
}

void ZOT_RuleContext::SetMatchData(std::string_view data) {
    // One byte is kept for the ending zero, so at most 259 are copied. data[n] is the first byte
    // dropped: if a three-byte character fills bytes 258 to 260, byte 259 is a continuation byte,
    // n steps back to 258, the character's first byte, and the 258 bytes before it are kept.
    size_t n = data.size() < sizeof(m_matchData) - 1 ? data.size() : sizeof(m_matchData) - 1;
    // Keep whole UTF-8 characters when the text is cut.
    if (n < data.size())
        while (n > 0 && (static_cast<unsigned char>(data[n]) & 0xC0) == 0x80)
            --n;
    if (n > 0) memcpy(m_matchData, data.data(), n);
    m_matchData[n] = 0;
}
