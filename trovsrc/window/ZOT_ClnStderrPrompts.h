// ZOT_ClnStderrPrompts: the prompts of the picture mode — every box is written to standard error and
// takes its default button, so that an unattended run never waits for a click. Given a picture file,
// the first box is also drawn into it (a viewer whose first window is a failure box).
#pragma once

#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QString>

class ZOT_ClnStderrPrompts : public ZOT_GuiPrompts {
public:
    explicit ZOT_ClnStderrPrompts(QString pictureFile = QString()) : m_pictureFile(std::move(pictureFile)) {}

    // 1 once a box was drawn into the picture file.
    [[nodiscard]] int GetPictureResult() const { return m_pictureResult; }
    [[nodiscard]] int IsPictureTaken() const { return m_pictureTaken; }

protected:
    uint32_t Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                 uint32_t defaultButton) override;

private:
    QString m_pictureFile;
    int m_pictureTaken = 0;
    int m_pictureResult = 0;
};
