// ZOT_SearchResultsModel: the rows of a results view as a list of result indexes of one report; texts
// and icons are made only when a row is asked for (painted), so a row costs four bytes.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

#include <cstdint>
#include <vector>

class ZOT_PixmapFactory;
class ZOT_SearchReport;

// Column 0 is the icon column (empty header); its Qt::UserRole data is the row's result index (uint).
// Columns 1.. are the column bits given to SetColumns (QEL_ResultColumns). GUI thread only. The report
// and the icon factory are borrowed; the report must outlive the model's rows (Clear before it goes).
class ZOT_SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ZOT_SearchResultsModel(QObject* parent, ZOT_PixmapFactory* icons);

    void SetReport(ZOT_SearchReport* report);
    [[nodiscard]] ZOT_SearchReport* GetReport() const { return m_report; }
    // Column bits of the columns 1..; bits outside the table are logged and their column stays empty.
    void SetColumns(const uint32_t* bits, uint32_t count);
    [[nodiscard]] const std::vector<uint32_t>& GetColumns() const { return m_columns; }

    // Appends the rows of the indexes whose records are still shown (named, not deleted), in their
    // order; answers how many were appended.
    uint32_t AppendRows(const std::vector<uint32_t>& indexes);
    void Clear();
    // Removes the rows (sorted or not; duplicates and rows out of range are ignored).
    void RemoveRows(std::vector<int> rows);
    [[nodiscard]] uint32_t GetResultIndex(int row) const;
    [[nodiscard]] const std::vector<uint32_t>& GetRows() const { return m_rows; }
    // Icons made so far, one per extension.
    [[nodiscard]] int GetCachedIconCount() const { return static_cast<int>(m_icons.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QIcon RowIcon(const char* fileName, uint32_t type) const;

    ZOT_PixmapFactory* m_iconFactory;
    ZOT_SearchReport* m_report = nullptr;
    std::vector<uint32_t> m_columns;
    std::vector<uint32_t> m_rows;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    mutable QHash<QByteArray, QIcon> m_icons; // lower-case extension -> icon
};
