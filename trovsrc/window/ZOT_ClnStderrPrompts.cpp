/*
 * Answers prompts without a user: each is printed to standard error and its default button
 * returned at once. If a picture file was given, the first prompt is also built as a real box and
 * saved as PNG.
 */
#include "trovsrc/window/ZOT_ClnStderrPrompts.h"

#include "libkor/log/ZOT_Report.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>

uint32_t ZOT_ClnStderrPrompts::Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                                   uint32_t defaultButton) {
    fprintf(stderr, "%s: %s\n", GetTitle(kind), text.toUtf8().constData());
    fflush(stderr);
    if (!m_pictureFile.isEmpty() && !m_pictureTaken) {
        // Set before the events are served below, so that a prompt raised from there does not
        // start a second picture; a failed save is not tried again either.
        m_pictureTaken = 1;
        std::unique_ptr<QMessageBox> box = MakeBox(parent, kind, text, buttons, defaultButton);
        // Shown once so that the box lays itself out at its real size, then drawn and closed.
        box->show();
        QCoreApplication::processEvents();
        const QPixmap picture = box->grab();
        box->hide();
        m_pictureResult = !picture.isNull() && picture.save(m_pictureFile, "PNG") ? 1 : 0;
        if (!m_pictureResult)
            ZOT_REPORT(5, "ZOT_ClnStderrPrompts::Ask: cannot write %s", qPrintable(m_pictureFile));
    }
    return defaultButton;
}
