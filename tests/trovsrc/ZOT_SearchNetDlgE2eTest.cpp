// The network servers dialog end to end: the loopback host enumerated by the window's network search, a
// share left out through the server's own dialog, and every entry of the "Save" menu written and read
// back by standard readers (netenum_check.py, pdftotext).
#include "common/GuiPromptScript.h"
#include "common/TempDir.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "trovsrc/NetSmbE2eRig.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <map>
#include <sstream>
#include <vector>

namespace search_net_dlg_e2e_test {

using modal_driver::Press;
using modal_driver::Shot;
using modal_driver::WhenModal;
using net_smb_e2e::NetSmbE2eRig;
using test_tool::RunTool;

using Rows = std::vector<std::vector<std::string>>;

// What a standard reader makes of a saved file, one row a line, cells split at TAB: the checker for
// json/csv/html/xlsx, pdftotext for PDF, the bytes themselves for text.
Rows ReadBack(const std::string& kind, const std::string& path) {
    // Starts as a failure, so each branch has to prove that its reader worked.
    int status = -1;
    std::string out;
    if (kind == "pdf") {
        out = RunTool({"/usr/bin/pdftotext", "-layout", path, "-"}, &status);
    } else if (kind == "txt") {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        out = bytes.str();
        // A file that could not be opened leaves the stream in a failed state and gives -1. An
        // empty file passes here with no rows, and the caller's search for the host then fails.
        status = in ? 0 : -1;
    } else {
        out = RunTool({"/usr/bin/python3",
                       std::string(TROV_SOURCE_DIR) + "/tests/qel/network/netenum_check.py", kind, path},
                      &status, true);
    }
    EXPECT_EQ(status, 0) << kind << " could not be read back: " << path;
    Rows rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        // The text after the last TAB is added even when it is empty, so "a", TAB, "b", TAB gives
        // three cells and an empty line gives one. A row therefore has at least one cell.
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    return rows;
}

// Looks for a part of a cell, not a whole one, because the PDF and text layouts do not put values
// into cells of their own.
bool Holds(const Rows& rows, const std::string& text) {
    for (const auto& row : rows)
        for (const auto& cell : row)
            if (cell.find(text) != std::string::npos) return true;
    return false;
}

// The rows whose first cell (after skip cells) is one of the keys, by key.
std::map<std::string, std::vector<std::string>> RowsByKey(const Rows& rows, size_t skip,
                                                          const std::vector<std::string>& keys) {
    std::map<std::string, std::vector<std::string>> found;
    // Here the match must be the whole cell, which leaves out headings and totals. Leading cells
    // are cut off, so column numbers mean the same in every format. If a key occurs in two rows
    // the later one wins, and a row too short for the skip is passed over.
    for (const auto& row : rows)
        for (const std::string& key : keys)
            if (row.size() > skip && row[skip] == key)
                found[key] = std::vector<std::string>(row.begin() + skip, row.end());
    return found;
}

class SearchNetDlgE2e : public NetSmbE2eRig {};

// Works in two phases. While the dialog is open, one share is switched off and all twelve menu
// entries are saved; after it has closed, the files are read back and compared with the server,
// the shares and the choice made. Comparing later means that the files alone are judged.
TEST_F(SearchNetDlgE2e, EverySaveOfTheMenuReadsBackTheLoopbackHost) {
    GuiPromptScript prompts;
    TempDir saved;
    struct Save {
        const char* menuText;
        const char* caption;
        const char* file;
        const char* kind;
    };
    // The menu text finds the action, and the caption is what the file chooser must show. The two
    // are listed apart because they differ, as in the CSV entries, whose captions say Excel CSV.
    // The file name also decides later whether the server or the share checks apply.
    const Save saves[] = {
        {"Servers to HTML Report ...", "Save Servers to HTML Report", "servers.html", "html"},
        {"Servers to PDF Report ...", "Save Servers to PDF Report", "servers.pdf", "pdf"},
        {"Servers to Excel Report ...", "Save Servers to Excel Report", "servers.xlsx", "xlsx"},
        {"Servers to Text Report ...", "Save Servers to Text Report", "servers.txt", "txt"},
        {"Servers to JSON Report ...", "Save Servers to JSON Report", "servers.json", "json"},
        {"Servers to CSV Report ...", "Save Servers to Excel CSV Report", "servers.csv", "csv"},
        {"Shares to HTML Report ...", "Save Network Shares to HTML Report", "shares.html", "html"},
        {"Shares to PDF Report ...", "Save Network Shares to PDF Report", "shares.pdf", "pdf"},
        {"Shares to Excel Report ...", "Save Network Shares to Excel Report", "shares.xlsx", "xlsx"},
        {"Shares to Text Report ...", "Save Network Shares to Text Report", "shares.txt", "txt"},
        {"Shares to JSON Report ...", "Save Network Shares to JSON Report", "shares.json", "json"},
        {"Shares to CSV Report ...", "Save Network Shares to Excel CSV Report", "shares.csv", "csv"},
    };
    const std::string host = m_smb.Host();
    QString shownTotal;
    // An assertion that fails inside the handler leaves only the handler, not the test. This flag
    // stops the test before it reads files that were never written.
    bool saveMenuSeen = false;
    SearchNetwork("serversView", [&](QWidget* dialog) {
        auto* view = dialog->findChild<QTreeWidget*>("servers");
        ASSERT_EQ(view->topLevelItemCount(), 1);
        QTreeWidgetItem* row = view->topLevelItem(0);
        EXPECT_EQ(row->text(1).toStdString(), host);
        // The last two columns checked are the shares found and the shares selected. They start
        // out equal, so the later drop to 2 in the second one comes from the user's choice.
        EXPECT_EQ(row->text(3).toStdString(), "3");
        EXPECT_EQ(row->text(4).toStdString(), "3");

        // The user leaves gamma out in the server's own dialog.
        WhenModal([&](QWidget* server) {
            auto* shares = server->findChild<QTreeWidget*>("shares");
            ASSERT_EQ(shares->topLevelItemCount(), 3);
            // The share is looked up by its name because the test does not depend on the order in
            // which the shares are listed.
            for (int i = 0; i < shares->topLevelItemCount(); ++i)
                if (shares->topLevelItem(i)->text(1).toStdString() == m_smb.Share("gamma"))
                    shares->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            Press(server, "ok");
        });
        view->setCurrentItem(row);
        // The signal is emitted directly in place of a real double click. The server's dialog
        // opens and closes within this call, so its handler had to be queued first.
        emit view->itemDoubleClicked(row, 1);
        // The row is fetched again so that the test does not rely on the old item surviving the
        // edit.
        row = view->topLevelItem(0);
        EXPECT_EQ(row->text(4).toStdString(), "2");
        EXPECT_EQ(dialog->findChild<ZOT_StatusLabel*>("status")->GetText().toStdString(),
                  "1 Network Server or NAS Storage Device, 2 Selected Shares");
        // Kept as text for the comparison with the JSON file, since the dialog is gone by then.
        shownTotal = row->text(5);
        EXPECT_FALSE(Shot(dialog, "trovsrc", "e2e-network-servers").empty());

        auto* save = dialog->findChild<QToolButton*>("save");
        ASSERT_TRUE(save && save->menu());
        saveMenuSeen = true;
        for (const Save& entry : saves) {
            SCOPED_TRACE(entry.menuText);
            QAction* action = nullptr;
            for (QAction* candidate : save->menu()->actions())
                if (candidate->text() == entry.menuText) action = candidate;
            ASSERT_NE(action, nullptr);
            // The count before the save is noted so that exactly one new message is expected from
            // this entry, and not one left from an earlier save.
            const size_t asked = prompts.GetAsked().size();
            // The chosen path has to be queued before the action runs, because the chooser is
            // answered during the trigger.
            prompts.Choose(QString::fromStdString(saved.Path() + "/" + entry.file));
            action->trigger();
            EXPECT_EQ(prompts.GetChooserCaptions().back().toStdString(), entry.caption);
            ASSERT_EQ(prompts.GetAsked().size(), asked + 1);
            EXPECT_EQ(prompts.GetAsked().back().text.toStdString(), "Operation Successfully Completed");
        }
        Press(dialog, "close");
    });
    ASSERT_TRUE(saveMenuSeen);

    struct statvfs facts {};
    // The size of the file system under the alpha folder serves as an independent measure for the
    // totals in the share list.
    ASSERT_EQ(statvfs(m_smb.Folder("alpha").c_str(), &facts), 0);
    // The block count is in units of f_frsize, so the product is bytes: 1000 blocks of 4096 give
    // 4096000. It is computed in double to match the tolerance comparison below.
    const double fsTotal = double(facts.f_blocks) * double(facts.f_frsize);
    const std::vector<std::string> sharePaths = {m_smb.Share("alpha"), m_smb.Share("beta"),
                                                 m_smb.Share("gamma")};
    const std::map<std::string, std::string> chosen = {
        {m_smb.Share("alpha"), "Yes"}, {m_smb.Share("beta"), "Yes"}, {m_smb.Share("gamma"), "No"}};

    for (const Save& entry : saves) {
        SCOPED_TRACE(entry.file);
        const std::string path = saved.Path() + "/" + entry.file;
        const Rows rows = ReadBack(entry.kind, path);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: shares.csv gives true and servers.csv gives false.
        const bool shares = std::string(entry.file).rfind("shares", 0) == 0;
        // Every reader finds the host, and in the share lists every share.
        EXPECT_TRUE(Holds(rows, host));
        if (shares) {
            for (const std::string& share : sharePaths)
                EXPECT_TRUE(Holds(rows, share)) << share;
        }
        const std::string kind = entry.kind;
        if (kind == "json") {
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows[0][1], shares ? "Network Shares Report" : "Network Servers Report");
            if (!shares) {
                // One row for the title and one for the loopback host, so a second server in the
                // file would fail here.
                ASSERT_EQ(rows.size(), 2u);
                EXPECT_EQ(rows[1][0], "server=\"" + host + "\"");
                EXPECT_EQ(rows[1][3], "status=\"Ready\"");
                EXPECT_EQ(rows[1][4], "shares=3");
                EXPECT_EQ(rows[1][5], "selected=2");
                // The bytes saved are the figure the dialog shows.
                ASSERT_EQ(rows[1][6].rfind("total=", 0), 0u);
                char text[260];
                // The six characters of "total=" are dropped and the exact byte count is
                // formatted, because the dialog shows a rounded text that cannot be turned back
                // into bytes.
                ZOT_FormatSize(std::stoull(rows[1][6].substr(6)), text, sizeof(text));
                EXPECT_EQ(std::string(text), shownTotal.toStdString());
            } else {
                // The title row and one row for each of the three shares, gamma included: a share
                // left out is still listed, marked No.
                ASSERT_EQ(rows.size(), 4u);
                for (size_t i = 1; i < rows.size(); ++i) {
                    ASSERT_GE(rows[i].size(), 6u);
                    // Seven characters precede the name and one quote follows it, eight in all.
                    // For share="abc", eleven long, this takes three characters from position 7.
                    const std::string share = rows[i][0].substr(7, rows[i][0].size() - 8); // share="..."
                    ASSERT_EQ(chosen.count(share), 1u) << rows[i][0];
                    EXPECT_EQ(rows[i][1], "server=\"" + host + "\"");
                    EXPECT_EQ(rows[i][3], "status=\"Ready\"");
                    EXPECT_EQ(rows[i][4], "selected=\"" + chosen.at(share) + "\"");
                    ASSERT_EQ(rows[i][5].rfind("total=", 0), 0u);
                    // All three shares are held to the total of alpha's file system. The one
                    // percent margin allows for rounding in the reported size, about 41000 bytes
                    // for a total of 4096000.
                    EXPECT_NEAR(std::stod(rows[i][5].substr(6)), fsTotal, fsTotal * 0.01);
                }
            }
        } else if (kind == "csv" || kind == "html" || kind == "xlsx") {
            // Cells before the row's own: html its style, xlsx its fill and weight.
            const size_t skip = kind == "csv" ? 0 : kind == "html" ? 1 : 2;
            if (!shares) {
                const auto found = RowsByKey(rows, skip, {host});
                ASSERT_EQ(found.size(), 1u);
                ASSERT_GE(found.at(host).size(), 6u);
                // Cell 4 holds all shares of the host and cell 5 the selected ones, the same 3 and
                // 2 that the dialog showed.
                EXPECT_EQ(found.at(host)[4], "3");
                EXPECT_EQ(found.at(host)[5], "2");
            } else {
                const auto found = RowsByKey(rows, skip, sharePaths);
                // The result is a map keyed by share, so three entries mean that each share was
                // found, in whatever order the file lists them.
                ASSERT_EQ(found.size(), 3u);
                for (const auto& [share, cells] : found) {
                    ASSERT_GE(cells.size(), 5u);
                    EXPECT_EQ(cells[1], host);
                    EXPECT_EQ(cells[4], chosen.at(share)) << share;
                }
            }
        } else {
            // PDF and text have no dependable columns, so beyond the host and share names checked
            // above only the report title is looked for.
            EXPECT_TRUE(Holds(rows, shares ? "Network Shares Report" : "Network Servers Report"));
        }
    }
}

} // namespace search_net_dlg_e2e_test
