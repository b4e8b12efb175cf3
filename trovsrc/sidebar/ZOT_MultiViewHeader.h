// ZOT_MultiViewHeader: the strip above a side-bar panel — the kind's icon and title and the button
// whose menu switches the panel to another kind.
#pragma once

#include <QFrame>

#include <cstdint>

class QAction;
class QLabel;
class QToolButton;
class ZOT_MultiView;

class ZOT_MultiViewHeader : public QFrame {
    Q_OBJECT
public:
    explicit ZOT_MultiViewHeader(ZOT_MultiView* panel);

    // Shows the kind's icon and title; always 1.
    int SetViewType(uint32_t kind);

    [[nodiscard]] QLabel* GetTitleLabel() const { return m_title; }
    [[nodiscard]] QToolButton* GetMenuButton() const { return m_button; }

public slots:
    void ViewSelected(QAction* action);

private:
    ZOT_MultiView* m_panel;
    QLabel* m_icon;
    QLabel* m_title;
    QToolButton* m_button;
};
