/*
 * Serves a table of search results from little more than a list of result indexes: data() looks
 * the record up in the report and builds its text or icon at each request. AppendRows filters what
 * enters the list, and data() tests the record again, because it may be hidden later. View columns
 * run one ahead of m_columns, since column 0 holds the icon. Changes to m_rows and m_columns sit
 * between the matching begin and end calls, which attached views rely on to keep their indexes
 * right.
 */
#include "libqeg/results/ZOT_SearchResultsModel.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/pixmaps/ZOT_PixmapFactory.h"
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <QPixmap>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

ZOT_SearchResultsModel::ZOT_SearchResultsModel(QObject* parent, ZOT_PixmapFactory* icons)
    : QAbstractTableModel(parent), m_iconFactory(icons), m_folderIcon(":/images/folder_16px.png"),
      m_fileIcon(":/images/file_16px.png") {}

// The rows go with the old report, as their indexes mean nothing in another one; the columns and
// the icon cache stay.
void ZOT_SearchResultsModel::SetReport(ZOT_SearchReport* report) {
    beginResetModel();
    m_report = report;
    m_rows.clear();
    endResetModel();
}

// An unknown bit is logged but kept in m_columns, so the columns after it do not shift; headerData
// gives it an empty title.
void ZOT_SearchResultsModel::SetColumns(const uint32_t* bits, uint32_t count) {
    beginResetModel();
    m_columns.assign(bits, bits + count);
    for (uint32_t bit : m_columns)
        if (!QEL_FindResultColumn(bit))
            ZOT_REPORT(5, "ZOT_SearchResultsModel::SetColumns: invalid column - %" PRIu32, bit);
    endResetModel();
}

// Filters before inserting, because beginInsertRows must be told the exact range before m_rows
// grows: with 10 rows and 3 accepted indexes it announces 10 to 12.
uint32_t ZOT_SearchResultsModel::AppendRows(const std::vector<uint32_t>& indexes) {
    if (!m_report || indexes.empty()) return 0;
    std::vector<uint32_t> shown;
    shown.reserve(indexes.size());
    for (uint32_t index : indexes) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (m_report->GetResult(index, &record) && ZOT_IsResultVisible(record) && record->fileName[0])
            shown.push_back(index);
    }
    // With nothing to insert, the announced last row would lie before the first.
    if (shown.empty()) return 0;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(shown.size()) - 1);
    m_rows.insert(m_rows.end(), shown.begin(), shown.end());
    endInsertRows();
    return static_cast<uint32_t>(shown.size());
}

void ZOT_SearchResultsModel::Clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void ZOT_SearchResultsModel::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last row up, runs of neighbouring rows at a time, so the indexes below stay valid.
    for (size_t end = rows.size(); end > 0;) {
        // Rows {7, 2, 3, 3} have become {2, 3, 7}: 7 goes first as a run of its own, then 2 and 3
        // in one call.
        size_t begin = end - 1;
        if (rows[begin] < 0 || rows[begin] >= static_cast<int>(m_rows.size())) {
            end = begin;
            continue;
        }
        // The test for >= 0 keeps a negative row from joining a run that reaches row 0.
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1 && rows[begin - 1] >= 0)
            --begin;
        beginRemoveRows(QModelIndex(), rows[begin], rows[end - 1]);
        m_rows.erase(m_rows.begin() + rows[begin], m_rows.begin() + rows[end - 1] + 1);
        endRemoveRows();
        end = begin;
    }
}

uint32_t ZOT_SearchResultsModel::GetResultIndex(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : 0xFFFFFFFF;
}

int ZOT_SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ZOT_SearchResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size()) + 1;
}

// The first file of an extension decides the icon for the rest: "A.TXT" and "b.txt" share the key
// "txt". When the factory gives no image, the generic icon is cached too, so it is not asked again
// for that extension.
QIcon ZOT_SearchResultsModel::RowIcon(const char* fileName, uint32_t type) const {
    if (type == ZOT_RESULT_TYPE_DIRECTORY) return m_folderIcon;
    const char* dot = fileName ? strrchr(fileName, '.') : nullptr;
    if (!dot || !m_iconFactory) return m_fileIcon;
    const QByteArray key = QByteArray(dot + 1).toLower();
    auto found = m_icons.constFind(key);
    if (found != m_icons.constEnd()) return *found;
    const ZOT_Pixmap* pixmap = m_iconFactory->CreateFileTypeIconSmall(fileName);
    QIcon icon = pixmap && !pixmap->image.isNull() ? QIcon(QPixmap::fromImage(pixmap->image)) : m_fileIcon;
    m_icons.insert(key, icon);
    return icon;
}

QVariant ZOT_SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_report || index.row() >= static_cast<int>(m_rows.size())) return QVariant();
    const uint32_t resultIndex = m_rows[static_cast<size_t>(index.row())];
    // Answered before the record is looked up, so the index can be had even for a row whose record
    // is no longer visible.
    if (index.column() == 0 && role == Qt::UserRole) return QVariant::fromValue<uint>(resultIndex);
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole) return QVariant();
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // A record hidden after AppendRows keeps its row, with empty cells, until the row is removed.
    if (!m_report->GetResult(resultIndex, &record) || !ZOT_IsResultVisible(record)) return QVariant();
    if (index.column() == 0)
        return role == Qt::DecorationRole ? QVariant(RowIcon(record->fileName, record->type)) : QVariant();
    if (role == Qt::DecorationRole) return QVariant();
    const uint32_t bit = m_columns[static_cast<size_t>(index.column() - 1)];
    std::string text;
    if (!QEL_BuildResultColumnText(m_report, record, bit, &text)) return QVariant();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant ZOT_SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return QString();
    if (section < 1 || section > static_cast<int>(m_columns.size())) return QVariant();
    const QEL_ResultColumn* column = QEL_FindResultColumn(m_columns[static_cast<size_t>(section - 1)]);
    return column ? QString::fromLatin1(column->header) : QString();
}

Qt::ItemFlags ZOT_SearchResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
