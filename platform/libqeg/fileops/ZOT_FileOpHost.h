// ZOT_FileOpHost: what the file operations need from the window whose results they act on: the
// selection, the warning about foreign or old reports, and the removal of results that are gone.
#pragma once

#include <cstdint>
#include <vector>

class QEL_MainWindow;
class QWidget;
class ZOT_FileOpFacts;
template <class T> class ZOT_List;

class ZOT_FileOpHost {
public:
    virtual ~ZOT_FileOpHost() = default;

    // Parent of the operation's dialogs.
    virtual QWidget* GetDialogParent() = 0;
    // The application's main window (null in a stand-alone viewer).
    virtual QEL_MainWindow* GetMainWindow() = 0;
    // Appends the selected results to list (value 1 a file, 0 a folder; name the full path) in the
    // order of the selection; tells the user "Select one or more search results to <verb>." and
    // answers 0 when nothing was appended.
    virtual int CollectSelectedFiles(ZOT_List<uint32_t>* list, const char* verb) = 0;
    // What the report knows of each item the last CollectSelectedFiles appended (by its place in that
    // list): the searched folder, and the size and modification time of a file. 0 (facts untouched)
    // when the window knows none.
    virtual int GetCollectedFacts(std::vector<ZOT_FileOpFacts>* facts) {
        (void)facts;
        return 0;
    }
    // 1 when the operation may go on (asked for reports of another host or day), 0 when declined.
    virtual int ConfirmReportOperation() = 0;
    // Removes from the view and the report the results behind the inputs done (indices into the list
    // CollectSelectedFiles filled); the others stay listed. 1.
    virtual int RemoveDoneResults(const std::vector<uint32_t>& doneInputs) = 0;
    virtual void ClearSelection() = 0;
};
