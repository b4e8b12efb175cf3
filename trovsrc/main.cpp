// trovsrc: the Trovix GUI client.
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/system/ZOT_System.h"
#include "libqeg/window/ZOT_GuiLook.h"
#include "trovsrc/reports/ZOT_ClnReportsGui.h"
#include "trovsrc/window/ZOT_ClnStderrPrompts.h"
#include "trovsrc/window/ZOT_ParseParams.h"
#include "trovsrc/results/ZOT_ReportFileViewer.h"
#include "trovsrc/window/ZOT_SearchClnApplication.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>


namespace {

// A report id is a decimal number; anything else names a local report file.
bool IsDecimalId(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int RunViewerMode(QApplication* app, ZOT_ConfigObj* params) {
    // Every user of the machine can read a command line.
    if (params->IsFieldExists("password")) {
        fprintf(stderr, "The option -password is not accepted: pass the password as one line on standard "
                        "input.\n");
        return 1;
    }
    std::string screenshot;
    params->GetField("screenshot", &screenshot);
    // In the picture mode a box never waits for a click; the first one is the picture when no window
    // comes before it.
    std::unique_ptr<ZOT_ClnStderrPrompts> prompts;
    if (params->IsFieldExists("screenshot")) {
        prompts = std::make_unique<ZOT_ClnStderrPrompts>(QString::fromStdString(screenshot));
        ZOT_GuiPrompts::Install(prompts.get());
    }
    int rc = 0;
    std::string vdr;
    if (params->GetField("vdr", &vdr) && !vdr.empty() && !IsDecimalId(vdr)) {
        rc = ZOT_ViewReportFile(QString::fromStdString(vdr), QString::fromStdString(screenshot));
    } else {
        ZOT_ClnReportsGui viewer(app, params);
        rc = viewer.Run();
    }
    ZOT_GuiPrompts::Install(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    auto params = std::make_unique<ZOT_ConfigObj>("Params");
    if (!ZOT_InitSystem(0xFFFFFFFFu)) {
        printf("Unable to initialize ZOT platform library.\n");
        return 1;
    }
    ZOT_GuiLook::BeforeApplication();
    auto app = std::make_unique<ZOT_SearchClnApplication>(argc, argv);
    ZOT_GuiLook::Apply(app.get());
    ParseParams(params.get(), argc, argv);
    if (params->IsFieldExists("reports_mode") || params->IsFieldExists("vdr")) {
        int rc = RunViewerMode(app.get(), params.get());
        app.reset();
        return rc;
    }
    // The picture mode answers every box on standard error.
    std::unique_ptr<ZOT_ClnStderrPrompts> prompts;
    if (params->IsFieldExists("screenshot")) {
        prompts = std::make_unique<ZOT_ClnStderrPrompts>();
        ZOT_GuiPrompts::Install(prompts.get());
    }
    auto window = std::make_unique<ZOT_TrovixCln>();
    app->SetMainWindow(window.get());
    int ran = window->Run(app.get(), argc, argv);
    const bool shot = !params->IsFieldExists("screenshot") || window->GetScreenshotResult();
    app->SetMainWindow(nullptr);
    window.reset();
    ZOT_GuiPrompts::Install(nullptr);
    app.reset();
    return ran && shot ? 0 : 1;
}
