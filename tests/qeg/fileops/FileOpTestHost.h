// FileOpTestHost: a results window stand-in for the file operations: the selection is a list of
// (type, path), the report question's answer is set by the test, and what the operation asked for
// is recorded.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqeg/fileops/ZOT_FileOpHost.h"
#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class FileOpTestHost : public ZOT_FileOpHost {
public:
    std::vector<std::pair<uint32_t, std::string>> selection;
    int confirm = 1;
    int confirmAsked = 0;
    int collectAsked = 0;
    std::vector<std::string> verbs;
    bool removeCalled = false;
    std::vector<uint32_t> removed;
    int selectionCleared = 0;
    QWidget window;

    QWidget* GetDialogParent() override { return &window; }
    QEL_MainWindow* GetMainWindow() override { return nullptr; }
    int CollectSelectedFiles(ZOT_List<uint32_t>* list, const char* verb) override {
        ++collectAsked;
        verbs.push_back(verb);
        for (const auto& s : selection) list->AddItemToTail(s.first, s.second.c_str());
        if (selection.empty()) {
            ZOT_GuiPrompts::Get()->Information(&window, QString("Select one or more search results to %1.").arg(verb));
            return 0;
        }
        return 1;
    }
    int ConfirmReportOperation() override {
        ++confirmAsked;
        return confirm;
    }
    int RemoveDoneResults(const std::vector<uint32_t>& done) override {
        removeCalled = true;
        removed = done;
        return 1;
    }
    void ClearSelection() override { ++selectionCleared; }
};
