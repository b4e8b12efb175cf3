// QEL_SealMemo: the sealed forms of one tree's records as its last sealing made them, so that a record
// whose content, secrets included, and key did not change keeps its sealed bytes instead of being sealed
// anew (one key derivation and cipher per record: 20,000 users' passwords cost more than the rest of a
// save of the users).
#pragma once

#include "libkor/base/ZOT_ConfigMac.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class ZOT_ConfigObj;

class QEL_SealMemo {
public:
    QEL_SealMemo() = default;
    QEL_SealMemo(const QEL_SealMemo&) = delete;
    QEL_SealMemo& operator=(const QEL_SealMemo&) = delete;
    ~QEL_SealMemo();

    // Starts a sealing under keyText: forms sealed under another key are forgotten. 0 when the key's
    // digest key cannot be made (the memo is then not to be used).
    int Begin(const char* keyText);
    // Seals sealed, the record's QEL_SEALED_CHILD in clear: the form the last sealing gave a record with
    // the same values and secrets when there is one, else sealed anew. Records are told apart by a keyed
    // digest of their values (not their child objects) and secrets, so no secret is kept in clear. 0 when
    // it cannot be sealed.
    int Seal(const ZOT_ConfigObj& record, ZOT_ConfigObj* sealed, const char* keyText);
    // Takes sealed, a record's QEL_SEALED_CHILD as sealed already (read from a file), as the form of the
    // record, as Seal would keep it: only when sealed opens under keyText to exactly clear, the same child
    // in clear. 0 when it does not (nothing kept).
    int Learn(const ZOT_ConfigObj& record, const ZOT_ConfigObj& clear, const ZOT_ConfigObj& sealed,
              const char* keyText);
    // Ends the sealing: when it sealed the whole tree, its forms replace the last sealing's (forms of
    // records gone are dropped); else they are dropped and the last sealing's stay.
    void End(bool whole);

private:
    // The keyed digest of record with sealed, its sealed child in clear; false when it cannot be made.
    bool Digest(const ZOT_ConfigObj& record, const ZOT_ConfigObj& sealed, std::string* digest);

    std::array<uint8_t, ZOT_ConfigMac::SIZE> m_digestKey{};
    std::unique_ptr<ZOT_ConfigMac> m_digest; // keyed with m_digestKey; null when there is none
    // Keyed digest of a record in clear -> the enciphered field of its sealed child.
    std::unordered_map<std::string, std::string> m_last;
    std::unordered_map<std::string, std::string> m_current;
};
