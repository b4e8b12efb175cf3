#include "trovsrc/results/ZOT_ReportFileViewer.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/system/ZOT_System.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

QString ZOT_ReportLoadErrorText(uint32_t error) {
    return QString::fromStdString(QEL_ReportFile::GetErrorText(error));
}

int ZOT_ViewReportFile(const QString& file, const QString& screenshot) {
    QEL_Config config;
    ZOT_ConfigObj params("Params");
    ZOT_SearchConfigUser userConfig(&config, &params);
    ZOT_SearchReport report(&config, &userConfig, &params);
    uint32_t error = 0;
    const QByteArray path = file.toUtf8();
    if (!report.Load(path.constData(), nullptr, &error)) {
        const QString text =
            QString("Cannot open the report file %1:\n%2.").arg(file, ZOT_ReportLoadErrorText(error));
        fprintf(stderr, "%s\n", text.toUtf8().constData());
        ZOT_GuiPrompts::Get()->Critical(nullptr, text);
        return 1;
    }
    // The viewer of a file has no server to keep custom categories on: no rule set.
    ZOT_SearchResultsDlg dialog(nullptr, &config, &userConfig, &params, &report, nullptr);
    dialog.FillDialog();
    if (!screenshot.isEmpty()) {
        dialog.show();
        // Drawn once the first rows are in (or the report turned out to have none), at most 10 s on.
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        int code = 1;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // A report with results is drawn only once rows show: an empty picture would prove nothing.
            const bool ready = report.GetResultCount() ? dialog.GetModel()->rowCount() > 0
                                                       : dialog.IsProgressComplete() != 0;
            if (!ready && clock.elapsed() < 10000) return;
            poll.stop();
            code = ready && dialog.grab().save(screenshot, "PNG") ? 0 : 1;
            dialog.done(0);
        });
        poll.start(20);
        dialog.exec();
        return code;
    }
    dialog.exec();
    return 0;
}
