/*
 * Builds a modal about box: an icon on the left, and beside it the product name, version, a note
 * on updates and an OK button. The constructor does all the work, and its texts go through
 * PlainLabel so that they share one format. The object names set on the way let the widgets be
 * found from outside.
 */
#include "libqeg/dialogs/ZOT_ClientAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The parent owns the label, so callers keep the pointer only to change it further, as with the
// product name.
QLabel* PlainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Server texts are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // Lets the user select and copy a text such as the version.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ZOT_ClientAboutDlg::ZOT_ClientAboutDlg(QWidget* parent, const char* iconName, uint32_t productType,
                                       const char* productName, const char* version)
    : QDialog(parent) {
    setObjectName("aboutDialog");
    // Null and empty both fall back to the default; the result serves the window title and the
    // bold heading alike.
    const QString name = QString::fromUtf8(productName && *productName ? productName : "Trovix Server");
    setWindowTitle("About " + name);
    setModal(true);
    auto* top = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    // Without an icon name the label stays blank but keeps its place in the row.
    if (iconName && *iconName) icon->setPixmap(QIcon(QString::fromUtf8(iconName)).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* column = new QVBoxLayout();
    // Stretch 1 gives spare width to the texts, not to the icon.
    top->addLayout(column, 1);
    QLabel* product = PlainLabel(name, "product", this);
    QFont bold = product->font();
    bold.setBold(true);
    // Scales the style's own size, so a 10 point font becomes 13 point.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    product->setFont(bold);
    column->addWidget(product);
    column->addWidget(PlainLabel(QString("Version %1 (product type %2)")
                                     .arg(QString::fromUtf8(version && *version ? version : "unknown"))
                                     .arg(productType),
                                 "version", this));
    column->addWidget(PlainLabel("Updates of the server and of this program come from the system's packages.",
                                 "updates", this));
    // Takes up spare height, which keeps the button at the bottom.
    column->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    setMinimumWidth(420);
}
