// ZOT_QelUserList: the server's login users; owns its users.
#pragma once

#include "libqel/admin/QEL_Secrets.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>

class ZOT_ConfigObj;

// Items: data = the user (owned), id = the user id, name = the user name.
class ZOT_QelUserList : public QEL_OwnedList<ZOT_QelUser> {
public:
    // Looked up by id and name for each record a load reads and by each change: hashed.
    ZOT_QelUserList() { IndexItems(); }

    int GetUser(uint32_t id, ZOT_QelUser** user) const { return GetItem(id, user); }
    int GetUser(const char* name, ZOT_QelUser** user) const { return GetItem(name, user); }
    [[nodiscard]] int IsUserExists(const char* name) const { return GetListItem(name) != nullptr; }

    // Appends the user (taken over on success) under its name with the list's next id, which also
    // becomes its user id. 0 for null, an empty name, a name already listed or when memory runs out.
    int AddUser(ZOT_QelUser* user);

    // One child object per user; secretForm and keyText: QEL_Secrets.h.
    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    // Replaces the users by those of obj. A user that arrives without password keeps the password of
    // the user of the same name, if there was one; otherwise it has none. 0, list emptied, when one does not
    // read or ids repeat.
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);
};
