// ZOT_InputsWidget: the folders and network shares a command searches: chosen with the folder chooser,
// typed (paths, //host/share names), or dropped from a file manager; listed, removable.
#pragma once

#include <QByteArray>
#include <QGroupBox>
#include <QList>
#include <QUrl>

#include <cstdint>
#include <functional>

#include "libkor/containers/ZOT_List.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;

// Inputs are kept as the command keeps them: a kind (0 a directory) and a path. Paths are written in
// their plain form with '/' (repeated separators, "." and ".." resolved, no trailing '/'); a '\' is an
// ordinary name byte; a leading "//" (a network share) and "smb://" names are kept; a relative path is
// refused. Child widgets:
// "inputsList", "inputPath", "addInput", "browseInput", "removeInput".
class ZOT_InputsWidget : public QGroupBox {
    Q_OBJECT
public:
    ZOT_InputsWidget(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* options,
                     const char* title, int flags);

    // Shows the inputs (replacing what was shown).
    int FillWidget(const ZOT_List<uint32_t>* inputs);
    // Replaces the list's content by the inputs shown, in order.
    int UpdateInputs(ZOT_List<uint32_t>* inputs) const;
    [[nodiscard]] uint32_t GetInputCount() const;
    // Adds one input (plain form, duplicates ignored); 0 for an empty or refused path.
    int AddInput(const QString& path, uint32_t kind = 0);
    // A location typed in the path box and never added counts as added: 1 when the box is empty or its
    // path was taken (the box is then cleared); 0 when it holds no full path (left there to be mended).
    int TakeTypedPath();
    [[nodiscard]] QString GetTypedPath() const;

    // Adds the local folders among dropped URLs (files and other URLs are passed over); the number added.
    int AddDroppedUrls(const QList<QUrl>& urls);

    // A further way of choosing inputs (a button beside "Browse..."): the chooser answers the paths to add,
    // or nothing when the user cancelled.
    using ExtraChooser = std::function<QStringList(QWidget* parent)>;
    void SetExtraChooser(const QString& caption, ExtraChooser chooser);

    // The plain form of a typed or dropped path; empty when nothing is left.
    static QString PlainPath(const QString& path);

    // A list row of a stored path: shown in the plain-text escape (a name that is not UTF-8 reads as
    // "caf\xe9", not as U+FFFD), its exact bytes kept with it; RowPath gives them back (a row typed in
    // the dialog has its text's UTF-8).
    static QListWidgetItem* AddPathRow(QListWidget* list, const char* path);
    static QByteArray RowPath(const QListWidgetItem* row);

signals:
    void InputsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AddTyped();
    void Browse();
    void RemoveSelected();

    QListWidget* m_list;
    QLineEdit* m_path;
    QToolButton* m_browse = nullptr;
    QToolButton* m_extra = nullptr;
    ExtraChooser m_extraChooser;
};
