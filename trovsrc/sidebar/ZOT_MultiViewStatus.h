// ZOT_MultiViewStatus: the side bar's process status view — nine counters of the server's poll.
#pragma once

#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

class ZOT_StatusList;

class ZOT_MultiViewStatus : public ZOT_MultiViewTool {
    Q_OBJECT
public:
    explicit ZOT_MultiViewStatus(ZOT_MultiView* panel);

    int Init() override { return 1; }
    int SetDisconnected() override;
    int UpdateStatus(ZOT_ConfigObj* serverStatus) override;
    // Empties the nine value cells; the rows stay.
    virtual int Clear();

    [[nodiscard]] ZOT_StatusList* GetList() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Keeps every row and every label whole at the current font.
    void FitRows();

    ZOT_StatusList* m_list;
};
