// ZOT_SpaceMonSave: the save step of a space monitor editor (ZOT_SpaceMonDlg::SaveStep), shared by the
// monitors dialog and the side bar.
#pragma once

#include <cstdint>
#include <string>

class ZOT_SearchInterface;
class ZOT_SpaceMon;

class ZOT_SpaceMonSave {
public:
    // Saves edited as monitor id. 1 when the server took it. 0 with *why when the editor should stay open
    // with what was typed: another client saved the monitor since it was read (the server's words), or
    // deleted it. 0 with *why empty for any other failure (a lost connection: the editor closes).
    static int Save(ZOT_SearchInterface* searchInterface, uint32_t id, const ZOT_SpaceMon* edited,
                    std::string* why);
};
