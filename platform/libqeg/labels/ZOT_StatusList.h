// ZOT_StatusList: a two-column list of named status values (figures of a running job or a server).
#pragma once

#include <QTreeWidget>

#include <cstdint>

// Rows are addressed by the id given when they were added.
class ZOT_StatusList : public QTreeWidget {
    Q_OBJECT
public:
    // nameWidth: width of the name column in pixels; showHeader: 1 shows the column captions "Name" and
    // title.
    ZOT_StatusList(QWidget* parent, uint32_t nameWidth, int showHeader, const char* title);

    // Adds (or, for an id present, replaces) a row. Texts are plain.
    void SetStatus(uint32_t id, const char* iconName, const char* name, const char* value);
    // Changes the value of a row; 0 when there is no row with the id.
    int SetValue(uint32_t id, const char* value);
    [[nodiscard]] QString GetValue(uint32_t id) const;
    void ClearStatus();

private:
    [[nodiscard]] QTreeWidgetItem* FindRow(uint32_t id) const;
};
