// ZOT_ConfigObj: a named tree of text fields and child objects (configuration, parameters, payloads).
#pragma once

#include "libkor/base/ZOT_Field.h"
#include "libkor/base/ZOT_FieldList.h"

#include <cstdint>
#include <string>

// Configuration file types.
inline constexpr uint32_t ZOT_CONFIG_FILE_CONFIGURATION = 1011;
inline constexpr uint32_t ZOT_CONFIG_FILE_REPORT_INDEX = 1017;

// A configuration object is a field (it is linked into its parent's children like one) whose children,
// fields and child objects, live in order in an embedded ZOT_FieldList. Every value is text; numbers are
// decimal text. Lookups walk the children from the head, compare names exactly and case-sensitively and
// return the first match (with 100,000 children, iterate with GetHead()/GetNext() rather than by index).
//
// Ownership: the object owns its children and deletes them when destroyed. A field passed to AddField is
// taken over on success and stays the caller's on failure. Pointers handed out by lookups stay the
// object's. RemoveField hands the child back; the caller then owns it. Copying goes through Clone or
// SetContent (deep); copy construction and assignment are deleted.
// Not thread-safe: an object shared between threads is guarded by its owner's mutex.
//
// The object's own value (inherited from ZOT_Field) is not part of its content: the codec, files,
// SetContent and Encrypt carry names and children only.
class ZOT_ConfigObj : public ZOT_Field {
public:
    explicit ZOT_ConfigObj(const char* name, ZOT_ConfigObj* parent = nullptr);
    ZOT_ConfigObj(std::string_view name, ZOT_ConfigObj* parent);
    ~ZOT_ConfigObj() override;

    ZOT_ConfigObj(const ZOT_ConfigObj&) = delete;
    ZOT_ConfigObj& operator=(const ZOT_ConfigObj&) = delete;

    // ---- Field interface --------------------------------------------------------------------------
    // Name buffer length + 11 + the children's GetDataSize (saturates at 0xFFFFFFFF).
    [[nodiscard]] uint32_t GetDataSize() const override;
    [[nodiscard]] uint32_t GetFieldCount() const override { return m_children.Count(); }
    int GetFieldByIndex(uint32_t position, ZOT_Field** field) const override;
    int GetFieldByName(const char* name, ZOT_Field** field) const override;
    [[nodiscard]] uint32_t GetTotalFieldCount() const override;
    int IsEqual(const ZOT_Field* other) const override;
    [[nodiscard]] ZOT_ConfigObj* Clone() const override;
    [[nodiscard]] bool IsConfigObj() const override { return true; }
    void SetSecret() override;

    // ---- Lookups ----------------------------------------------------------------------------------
    // The first child with the name, when it is a configuration object (0 for a plain field).
    int GetField(const char* name, ZOT_ConfigObj** child) const;
    // The child named by the unsigned decimal text of the id ("7", never "07").
    int GetFieldById(uint32_t id, ZOT_Field** field) const;
    [[nodiscard]] int IsFieldExists(const char* name) const;
    [[nodiscard]] ZOT_Field* GetHead() const { return m_children.GetHead(); }
    [[nodiscard]] ZOT_FieldList* GetFieldList() { return &m_children; }
    [[nodiscard]] const ZOT_FieldList* GetFieldList() const { return &m_children; }
    int DeleteFieldByIndex(uint32_t position);

    // ---- Typed values: 1 when the child exists and its value reads as asked; otherwise 0 and the
    // out-value is left untouched (the caller keeps its default). Numbers parse strictly (ZOT_Number.h):
    // 32-bit readers take "-1" as 0xFFFFFFFF.
    int GetField(const char* name, uint32_t* value) const;
    int GetField(const char* name, int32_t* value) const;
    int GetField(const char* name, uint64_t* value) const;
    // Copies the value into buffer, cut to capacity - 1 bytes and NUL-terminated (a child without value
    // gives ""). 0 when absent, buffer is null or capacity is 0.
    int GetField(const char* name, char* buffer, uint32_t capacity) const;
    int GetField(const char* name, std::string* value) const;

    // ---- Linking field objects (take over the field on success) ------------------------------------
    // Renames field to a copy of name, sets its parent, appends it. Message (12) on a taken name.
    int AddField(const char* name, ZOT_Field* field, int check);
    // Sets the parent, appends.
    int AddField(ZOT_Field* field);
    // Sets the parent, appends. Message (13) on a taken name.
    int AddField(ZOT_Field* field, int check);
    // Appends; sets the parent only when setParent is non-zero. Message (14) on a taken name.
    int AddField(ZOT_Field* field, int check, int setParent);
    // Creates a text field without value, appends it (atTail non-zero) or puts it first; *newField
    // (optional) receives it, still owned by this object. Message (15) on a taken name.
    int AddField(const char* name, ZOT_Field** newField, int atTail, int check);

    // ---- Typed adds: append a new text field. With check non-zero a taken, null or empty name is refused
    // (logged at level 2); without check duplicates are accepted and lookups find the first.
    int AddField(const char* name, const char* text, int check = 0);
    int AddField(const char* name, const char* data, uint32_t length, int check);
    int AddField(const char* name, const std::string& text, int check = 0);
    int AddField(const char* name, int32_t value, int check = 0);  // "%d"
    int AddField(const char* name, uint32_t value, int check = 0); // "%u"
    int AddField(const char* name, uint64_t value, int check = 0); // "%llu"

    // Appends a new empty child object and returns it (owned by this object), or null when check is
    // non-zero and the name is null, empty or taken.
    ZOT_ConfigObj* AddConfigObj(const char* name, int check = 0);

    // Unlinks the first child with the name and returns it (parent cleared); the caller owns it.
    [[nodiscard]] ZOT_Field* RemoveField(const char* name);
    // Unlinks and deletes the first child with the name; 0 when none.
    int DeleteField(const char* name);
    // Deletes every child; returns 1.
    int Clear();

    // Replaces the children by deep copies of source's; this object keeps its name, value and links.
    // Works when source is this object or one of its descendants. 0 when source is null.
    int SetContent(const ZOT_ConfigObj* source);
    // Moves the children of source to this object (source ends empty). Constant time per child.
    void TakeContent(ZOT_ConfigObj* source);

    // ---- Files --------------------------------------------------------------------------------------
    // Writes the tree to path atomically (temporary file in the same folder, fsync, rename; mode 0600).
    // fileType: ZOT_CONFIG_FILE_*; level: zlib level 0-9. On failure *error (optional) gets the errno of
    // the failing step or a ZOT_CFGFILE_ERR_* code, and the old file at path is left as it was.
    int Save(const char* path, uint32_t fileType, int level, uint32_t* error) const;
    // Replaces the children by those saved in path (the name stays). On failure the object is unchanged
    // and *error gets the code; *fileType (optional) receives the saved file type.
    int Load(const char* path, uint32_t* error, uint32_t* fileType = nullptr);

    // ---- Enciphering (login objects) -------------------------------------------------------------------
    // Encrypt replaces the children by one field ZOT_CONFIG_CIPHER_FIELD holding the enciphered codec
    // bytes of the whole object (layout in ZOT_ConfigCipher.h); Decrypt restores them. A wrong key text or
    // any changed byte makes Decrypt fail with 0 and leave the object as it was. flags and reserved must
    // be 0; a null or empty key text is refused.
    int Encrypt(const char* keyText, uint32_t flags, uint32_t reserved);
    int Decrypt(const char* keyText, uint32_t flags, uint32_t reserved);

private:
    int LinkChild(ZOT_Field* field, int atTail, const char* refusedMessage, int check, int setParent);
    // 0 (logged) for a field that is already in a list or that is this object or one of its ancestors.
    [[nodiscard]] int CanLink(const ZOT_Field* field) const;

    ZOT_FieldList m_children;
};
