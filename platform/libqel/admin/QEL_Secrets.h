// QEL_Secrets: how passwords travel in serialized records — left out, in clear, or sealed at rest.
#pragma once

#include <cstdint>

class QEL_SealMemo;
class ZOT_ConfigObj;

// Secret forms of a Serialize. Secrets never leave the server: anything serialized toward a client
// uses QEL_SECRETS_OMIT (the default everywhere, so a forgotten argument never leaks one).
enum : uint32_t {
    // Every secret is written as an empty value. Toward a client.
    QEL_SECRETS_OMIT = 0,
    // Secrets in clear: a client sending values to the server (inside the protected connection) and
    // in-process copies that are deserialized at once.
    QEL_SECRETS_PLAIN = 1,
    // At rest: the values are left empty and a child object QEL_SEALED_CHILD holds them, enciphered
    // (AES-256-GCM, ZOT_ConfigObj::Encrypt) under the key text of the key file beside the configuration.
    QEL_SECRETS_SEALED = 2,
    // As sealed, but each QEL_SEALED_CHILD is left in clear for QEL_SealSecrets: a copy taken under a
    // lock and sealed once the lock is let go. Never for a tree that leaves the process unsealed.
    QEL_SECRETS_TO_SEAL = 3,
};

// Name of the child object that carries the sealed secrets of one record.
inline constexpr const char* QEL_SEALED_CHILD = "Sealed";

// One secret to write: its field name and its value.
struct QEL_SecretText {
    const char* name;
    const char* value;
    // What the secret was typed for (its server, port, account, data source or share), sealed with it so
    // that a record whose endpoint changed by any road does not open it; null: bound to nothing.
    const char* boundTo = nullptr;
};

// One secret to read back: its field name and its fixed text buffer.
struct QEL_SecretField {
    const char* name;
    char* value;
    uint32_t capacity;    // bytes, terminator included
    bool arrived = false; // set by QEL_ReadSecrets when obj gave a value (in clear or sealed)
    // What the record names now (as QEL_SecretText::boundTo); null: a sealed value is taken as it is.
    const char* boundTo = nullptr;
    // Set by QEL_ReadSecrets when a sealed value was not taken: it was typed for another endpoint, or
    // names none outside a QEL_UnboundSeals scope.
    bool refused = false;
};

// While one is alive on a thread, a sealed secret that names no endpoint (sealed before secrets were
// sealed with theirs) is taken as it is: for the load of a program's own file, which is then saved again
// with every secret bound. Anywhere else (an import, a restore) such a secret is refused.
class QEL_UnboundSeals {
public:
    QEL_UnboundSeals();
    ~QEL_UnboundSeals();
    QEL_UnboundSeals(const QEL_UnboundSeals&) = delete;
    QEL_UnboundSeals& operator=(const QEL_UnboundSeals&) = delete;

    // How many such secrets were taken on this scope.
    [[nodiscard]] uint32_t GetTaken() const { return m_taken; }
    // The scope of this thread; null when there is none.
    static QEL_UnboundSeals* Current();
    void CountTaken() { ++m_taken; }

private:
    QEL_UnboundSeals* m_outer;
    uint32_t m_taken = 0;
};

// Writes the secrets into obj in the given form. 0 when a field cannot be added, when the form is
// unknown, or for QEL_SECRETS_SEALED without a key text (nothing is ever written in clear instead).
int QEL_WriteSecrets(ZOT_ConfigObj* obj, const QEL_SecretText* fields, uint32_t count, uint32_t form,
                     const char* keyText);

// Seals every QEL_SEALED_CHILD of tree still in clear (written with QEL_SECRETS_TO_SEAL). 0 when one
// cannot be sealed (the tree is then not to be written anywhere). With a memo kept for the same tree
// from one sealing to the next, a record that did not change keeps the form its last sealing gave it.
int QEL_SealSecrets(ZOT_ConfigObj* tree, const char* keyText, QEL_SealMemo* memo = nullptr);

// Fills memo as a sealing of clearTree (written with QEL_SECRETS_TO_SEAL) would, from sealedTree, the same
// records sealed already (as read from a file): a record whose own values are the same in both and whose
// sealed child opens under keyText to the one in clear keeps that sealed form at the memo's next sealing.
// Records are paired by their place in the trees. The number of forms taken.
uint32_t QEL_LearnSealedSecrets(const ZOT_ConfigObj* clearTree, const ZOT_ConfigObj* sealedTree,
                                const char* keyText, QEL_SealMemo* memo);

// Reads the secrets of a record back. A non-empty value in clear replaces the stored one (a client
// setting a new password); otherwise the sealed child, when present and the key opens it, gives the
// values of the fields whose endpoint (boundTo) is the one it was sealed with; otherwise the stored
// values are kept (a client sends secrets empty). A sealed child that
// does not open (wrong key, damaged bytes) is logged at level 4 and keeps the stored values. Returns 1;
// 0 only for null arguments.
int QEL_ReadSecrets(const ZOT_ConfigObj* obj, QEL_SecretField* fields, uint32_t count, const char* keyText);

// The number of sealed children anywhere in tree that keyText does not open (all of them for a null or
// empty key text): secrets that a load would lose.
uint32_t QEL_CountUnopenedSecrets(const ZOT_ConfigObj* tree, const char* keyText);
// The same for the configuration file at path, read without building its whole tree. 0 when the file
// does not load; 1 with *unopened set.
int QEL_CountUnopenedSecretsInFile(const char* path, const char* keyText, uint32_t* unopened);

// Masks every secret of a tree before it is shown or logged: values of fields whose name contains
// "password" or "pwd" (any letter case) become "***" and sealed children are dropped. Returns the
// number of values masked.
uint32_t QEL_RedactSecrets(ZOT_ConfigObj* tree);
