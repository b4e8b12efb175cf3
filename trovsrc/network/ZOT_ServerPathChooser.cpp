/*
 * Links an inputs list to the server browser: the button's callback runs Choose, whose search
 * handler copies the selected names into a local list and closes the dialog, and that list is
 * returned.
 */
#include "trovsrc/network/ZOT_ServerPathChooser.h"

#include "libqeg/rules/ZOT_InputsWidget.h"
#include "trovsrc/network/ZOT_SearchServerDlg.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

void ZOT_ServerPathChooser::Attach(ZOT_InputsWidget* inputs, ZOT_TrovixCln* window) {
    if (!inputs || !window) return;
    inputs->SetExtraChooser("Browse Server ...", [window](QWidget* parent) { return Choose(parent, window); });
}

QStringList ZOT_ServerPathChooser::Choose(QWidget* parent, ZOT_TrovixCln* window) {
    QStringList paths;
    if (!window->IsConnected(1)) return paths;
    ZOT_SearchServerDlg dialog(parent, window, window->GetServerProductConfig(), window->GetServerUserConfig(),
                               window->GetInterface());
    // Asks the window at each call, so the interface current at that moment is used.
    dialog.SetInterfaceSource([window]() { return window->GetInterface(); });
    dialog.SetConnectHandler([window]() { return window->DoConnectNetworkDrive(); });
    // "Search ..." picks the selection here: the editor that asked runs the search.
    dialog.SetSearchHandler([&paths, &dialog](ZOT_List<uint32_t>* locations) {
        for (auto* item = locations->GetHead(); item; item = item->GetNext())
            paths << QString::fromUtf8(item->GetName());
        dialog.accept();
        return 1;
    });
    dialog.FillDialog();
    // Blocks until the dialog closes, which keeps the captured paths and dialog alive for the
    // handler. The result code is not needed: only the handler fills paths, so a plain close
    // returns an empty list.
    dialog.exec();
    return paths;
}
