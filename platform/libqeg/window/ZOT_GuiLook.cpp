#include "libqeg/window/ZOT_GuiLook.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QStyle>

void ZOT_GuiLook::BeforeApplication() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void ZOT_GuiLook::Apply(QApplication* app) {
    if (!app) return;
    // Qt falls back to the plain "Windows" style when no platform theme names one.
    QStyle* style = QApplication::style();
    if (!style || style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    // Platforms without a desktop theme (offscreen, a bare X server) search only the resources for
    // icon themes: add the freedesktop folders, so a theme set later is found.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList folders = {QDir::homePath() + "/.icons"};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + "/icons";
    for (const QString& folder : folders)
        if (!paths.contains(folder) && QDir(folder).exists()) paths << folder;
    QIcon::setThemeSearchPaths(paths);
}

const char* ZOT_GuiLook::GetTreeStyleSheet() {
    return "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, "
           "x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }";
}
