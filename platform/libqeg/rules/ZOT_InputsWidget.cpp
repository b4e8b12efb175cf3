/*
 * Edits a list of search locations, where the list rows themselves are the only store. FillWidget
 * loads stored paths unchanged through AddPathRow, while typed, browsed, dropped and extra-chooser
 * paths all pass through AddInput, which normalises them with PlainPath and drops duplicates.
 * UpdateInputs writes the rows back, using RowPath to recover the exact bytes of loaded paths.
 * InputsChanged tells the owner when rows are loaded, added or removed.
 */
#include "libqeg/rules/ZOT_InputsWidget.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The exact bytes of a stored path, beside the text that shows it.
constexpr int kPathBytesRole = Qt::UserRole + 1;

} // namespace

ZOT_InputsWidget::ZOT_InputsWidget(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                   ZOT_ConfigObj* options, const char* title, int flags)
    : QGroupBox(QString::fromUtf8(title ? title : ""), parent), m_list(new QListWidget(this)),
      m_path(new QLineEdit(this)) {
    (void)config;
    (void)userOptions;
    (void)options;
    (void)flags;
    setObjectName("inputsWidget");
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    m_list->setObjectName("inputsList");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_path->setObjectName("inputPath");
    m_path->setPlaceholderText("/path/to/folder or //host/share");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(m_path, 1);
    QToolButton* add = ZOT_MakeDialogButton(this, "addInput", "Add", 0, nullptr, 22);
    QToolButton* browse = ZOT_MakeDialogButton(this, "browseInput", "Browse...", 0, nullptr, 22);
    m_browse = browse;
    QToolButton* remove = ZOT_MakeDialogButton(this, "removeInput", "Remove", 0, nullptr, 22);
    row->addWidget(add);
    row->addWidget(browse);
    row->addWidget(remove);
    layout->addLayout(row);
    layout->addWidget(m_list, 1);

    connect(add, &QToolButton::clicked, this, &ZOT_InputsWidget::AddTyped);
    // Return in the path box adds the path; it does not reach the dialog (which would accept).
    m_path->installEventFilter(this);
    connect(browse, &QToolButton::clicked, this, &ZOT_InputsWidget::Browse);
    connect(remove, &QToolButton::clicked, this, &ZOT_InputsWidget::RemoveSelected);
}

// Works on the text alone, without touching the file system: "  /srv//data/./x/../y/" becomes
// "/srv/data/y". An empty result means refused, which AddInput turns into 0.
QString ZOT_InputsWidget::PlainPath(const QString& path) {
    // Blanks before the path go; one at its end is part of a name.
    QString text = path;
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].isSpace())
        ++lead;
    text.remove(0, lead);
    // Line ends can come along with pasted text.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty()) return {};
    QString prefix;
    // "//" has to be tested before "/", or a share would be read as a local path. The prefix is
    // set apart so that the split below cannot drop its slashes.
    if (text.startsWith("smb://", Qt::CaseInsensitive)) {
        prefix = text.left(6);
        text = text.mid(6);
    } else if (text.startsWith("//")) {
        prefix = "//";
        text = text.mid(2);
    } else if (text.startsWith('/')) {
        prefix = "/";
    } else {
        return {}; // a relative path names no place to search
    }
    // Lexical only: links are not followed, ".." never climbs above the root or the share.
    QStringList parts;
    for (const QString& part : text.split('/', Qt::SkipEmptyParts)) {
        if (part == ".") continue;
        if (part == "..") {
            // At the top ".." is simply dropped, so "/../etc" gives "/etc".
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    const QString joined = prefix + parts.join('/');
    // A share prefix with no host left, as from "//host/..", names nothing and is refused; a plain
    // "/" stays valid.
    return joined == "//" || joined.compare("smb://", Qt::CaseInsensitive) == 0 ? QString() : joined;
}

// A path already listed answers 1 without a new row or a signal, since the caller's wish is met.
// The length limit counts UTF-8 bytes, not characters. The row gets no kPathBytesRole, so RowPath
// falls back to its text.
int ZOT_InputsWidget::AddInput(const QString& path, uint32_t kind) {
    const QString plain = PlainPath(path);
    if (plain.isEmpty() || plain.toUtf8().size() >= 4096) return 0;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->text() == plain) return 1;
    auto* item = new QListWidgetItem(plain, m_list);
    item->setData(Qt::UserRole, kind);
    emit InputsChanged();
    return 1;
}

// Entries without a name are skipped, and a null list just empties the widget. The signal comes
// once at the end, not for each row.
int ZOT_InputsWidget::FillWidget(const ZOT_List<uint32_t>* inputs) {
    m_list->clear();
    if (inputs)
        for (auto* item = inputs->GetHead(); item; item = item->GetNext()) {
            if (!item->GetName()) continue;
            QListWidgetItem* row = AddPathRow(m_list, item->GetName());
            row->setData(Qt::UserRole, item->GetData());
        }
    emit InputsChanged();
    return 1;
}

// The target is cleared first, so a 0 from a failed add leaves it holding just the inputs before
// that one.
int ZOT_InputsWidget::UpdateInputs(ZOT_List<uint32_t>* inputs) const {
    if (!inputs) return 0;
    inputs->Clear();
    for (int i = 0; i < m_list->count(); ++i) {
        const QByteArray name = RowPath(m_list->item(i));
        if (!inputs->AddItemToTail(m_list->item(i)->data(Qt::UserRole).toUInt(), name.constData())) return 0;
    }
    return 1;
}

// Text and bytes are kept apart because the escaped text is for reading and may differ from the
// real name. The list owns the new row.
QListWidgetItem* ZOT_InputsWidget::AddPathRow(QListWidget* list, const char* path) {
    auto* row = new QListWidgetItem(QString::fromStdString(ZOT_EscapePlain(path ? path : "")), list);
    row->setData(kPathBytesRole, QByteArray(path ? path : ""));
    return row;
}

QByteArray ZOT_InputsWidget::RowPath(const QListWidgetItem* row) {
    const QVariant bytes = row->data(kPathBytesRole);
    return bytes.isValid() ? bytes.toByteArray() : row->text().toUtf8();
}

uint32_t ZOT_InputsWidget::GetInputCount() const {
    return static_cast<uint32_t>(m_list->count());
}

// Blanks alone count as an empty box. A path that is already listed is taken as well, so the box
// is cleared for it too.
int ZOT_InputsWidget::TakeTypedPath() {
    if (m_path->text().trimmed().isEmpty()) return 1;
    if (!AddInput(m_path->text())) return 0;
    m_path->clear();
    return 1;
}

QString ZOT_InputsWidget::GetTypedPath() const {
    return m_path->text();
}

void ZOT_InputsWidget::AddTyped() {
    // A refused path stays in the box to be corrected.
    if (AddInput(m_path->text())) m_path->clear();
}

void ZOT_InputsWidget::Browse() {
    const QString dir =
        ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Select Directory to Search", QString());
    if (!dir.isEmpty()) AddInput(dir);
}

void ZOT_InputsWidget::RemoveSelected() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    // Deleting an item also takes it out of the list widget; selectedItems() returned a separate
    // list, so the loop is not disturbed.
    for (QListWidgetItem* item : selected)
        delete item;
    emit InputsChanged();
}

// The button is built at the first call; later calls only exchange caption and chooser. An empty
// chooser hides it and brings "Browse..." back.
void ZOT_InputsWidget::SetExtraChooser(const QString& caption, ExtraChooser chooser) {
    m_extraChooser = std::move(chooser);
    if (!m_extra) {
        m_extra = ZOT_MakeDialogButton(this, "extraInput", "", 0, nullptr, 22);
        // Relies on the constructor's layout: item 0 is the button row, holding path box, Add and
        // Browse at 0 to 2, so 3 puts the button just before Remove.
        if (auto* row = qobject_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout()))
            row->insertWidget(3, m_extra);
        // Reads the member at each click instead of capturing the chooser, so a chooser set later
        // takes effect without a new connection.
        connect(m_extra, &QToolButton::clicked, this, [this] {
            if (!m_extraChooser) return;
            for (const QString& path : m_extraChooser(this))
                AddInput(path);
        });
    }
    m_extra->setText(caption);
    m_extra->setVisible(static_cast<bool>(m_extraChooser));
    // Where another chooser is given (the folders of the machine that searches), this machine's own
    // folders would name places that search never sees: only that chooser is offered.
    m_browse->setVisible(!m_extraChooser);
}

// Key_Enter is the keypad's key. The press is consumed even when the path is refused, so a bad
// path does not close the dialog either.
bool ZOT_InputsWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_path && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AddTyped();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// Looks only for URLs; whether they are local folders is decided at the drop.
void ZOT_InputsWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Counts what AddInput accepts, so a folder that is already listed adds to the number as well.
int ZOT_InputsWidget::AddDroppedUrls(const QList<QUrl>& urls) {
    int added = 0;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) added += AddInput(url.toLocalFile());
    return added;
}

// Folders dropped from a file manager are added; files and other URLs are passed over.
void ZOT_InputsWidget::dropEvent(QDropEvent* event) {
    // With no folder taken the drop stays unaccepted.
    if (AddDroppedUrls(event->mimeData()->urls()) > 0) event->acceptProposedAction();
}
