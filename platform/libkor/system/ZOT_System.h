// ZOT_System: facts about the machine, the process and its account; error texts; the system log;
// and the identity override that tests set (host and user name).
//
// Every text function copies into a caller's buffer (bounded, NUL-terminated) and returns 1 on
// success, 0 when the fact is unknown or does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Process start-up of every program: ignores SIGPIPE (a closed peer is an error code, not a signal)
// and prepares the libraries. flags: reserved (programs pass 0xFFFFFFFF). 1 on success.
int ZOT_InitSystem(uint32_t flags);

uint32_t ZOT_GetProcId();
uint32_t ZOT_GetCpuCount(); // processors this process may run on, at least 1
uint64_t ZOT_GetPhysicalMemory(); // bytes of main memory of this machine, 0 when unknown

int ZOT_GetHostName(char* out, uint32_t capacity); // the computer's name (override first)
int ZOT_GetUserName(char* out, uint32_t capacity); // the account the process runs under (override first)
int ZOT_GetUserDir(char* out, uint32_t capacity);  // home directory: $HOME, else the account's
// Per-user configuration directory: $XDG_CONFIG_HOME when absolute, else <home>/.config.
int ZOT_GetUserAppConfDir(char* out, uint32_t capacity);
// Per-user data directory: $XDG_DATA_HOME when absolute, else <home>/.local/share.
int ZOT_GetUserAppDataDir(char* out, uint32_t capacity);
int ZOT_GetSystemDisk(char* out, uint32_t capacity);  // the root of the system disk: "/"
int ZOT_GetExeFileName(char* out, uint32_t capacity); // the running program's executable
// The folder of the running program's executable, and the prefix it is installed under (the folder above
// that one: <prefix>/bin/trovix, <prefix>/sbin/trovsrs); empty when unknown.
std::string ZOT_GetExeDir();
std::string ZOT_GetExePrefix();

// Physical memory in bytes (total, available to new work) and the share in use (0-100). Any
// pointer may be null. 1, or 0 when the figures cannot be read.
int ZOT_GetMemoryStatus(uint64_t* total, uint64_t* available, uint32_t* loadPercent);
// This process's resident and virtual size in bytes; 0 when unknown.
int ZOT_GetMemoryUsage(uint64_t* resident, uint64_t* virtualSize);
// Makes the whole pages inside [block, block + length) present for writing in one call instead of one
// fault per page at its first write (such faults are costly, more so in virtual machines). Kernels
// without MADV_POPULATE_WRITE refuse it and the pages then fault in as they are written.
void ZOT_PopulateForWrite(void* block, size_t length);

// Error codes: values below 100000 are errno values (except 15, which the system's waits use for a
// time-out); 100000-199999 are the library's own (ZOT_ERROR_*); ZOT_ERROR_PAM_BASE + n is the
// PAM result n of a logon.
enum : uint32_t {
    ZOT_ERROR_TIMEOUT = 15,
    ZOT_ERROR_NO_FILE_OBJECT = 100137,   // the platform could not create a file object
    ZOT_ERROR_BAD_OBJECT_DATA = 100144,  // a received object does not deserialise
    ZOT_ERROR_DUPLICATE_REPORT = 100145, // an equal report is stored already
    // A save that failed after its change reached the disk and could not be taken back (a new file whose
    // previous one could not be put back, a journal entry not cut off): the change may or may not be
    // found after a crash.
    ZOT_ERROR_OUTCOME_UNKNOWN = 100146,
    ZOT_ERROR_PAM_BASE = 200000,
};

// The text of an error code; unknown codes read "Unknown error <code>". Returns 1.
int ZOT_GetErrorDescr(uint32_t error, char* out, uint32_t capacity);
// The same as a string, for the log lines that show a code with "(ERR:%lu)" and its text beside it.
std::string ZOT_GetErrorText(uint32_t error);
// Adds or replaces the text of one of the library's own codes (100000-199999); the text is copied.
void ZOT_RegisterErrorDescr(uint32_t error, const char* text);

// Writes a line to the system log (syslog, facility daemon) under the source name: level 5 error,
// 4 warning, 3 information, anything else debug. Control characters are replaced. 1 on success.
int ZOT_SystemLog(const char* source, uint32_t eventId, uint32_t level, const char* text);

// Test override of the identity: a non-null text replaces what ZOT_GetHostName (ZOT_GetUserName)
// answers, null restores the real one. Texts are copied.
void ZOT_SetIdentityOverride(const char* hostName, const char* userName);
void ZOT_ClearIdentityOverride();
