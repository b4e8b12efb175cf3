// The folders to search: typed, chosen, dropped and removed, in their plain form.
#include "libqeg/rules/ZOT_InputsWidget.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

using namespace modal_driver;

namespace inputs_widget_test {

TEST(ZOT_InputsWidgetTest, PathsAreKeptInTheirPlainForm) {
    // An empty plain form means the path is refused. Repeated slashes, "." and a slash at the end
    // go, and ".." removes the name before it but stops at the root: "/../.." is "/", and
    // "//host/share/.." keeps its host. The two leading slashes of a network path are kept, though
    // "//" without a host is refused.
    const struct {
        const char* typed;
        const char* plain;
    } cases[] = {
        {"/srv//data/./logs/", "/srv/data/logs"},
        // Blanks before the path go; those at its end belong to the last name.
        {"  /srv/data", "/srv/data"},
        {"  /srv/data  ", "/srv/data  "},
        {"/t/sp /x", "/t/sp /x"},
        {"/a/b/../c", "/a/c"},
        {"/../..", "/"},
        {"/", "/"},
        {"//host/share/dir/", "//host/share/dir"},
        {"//host/share/..", "//host"},
        {"smb://host:445/share/", "smb://host:445/share"},
        {"/back\\slash\\name", "/back\\slash\\name"}, // a name byte, not a separator
        {"relative/path", ""},
        {"", ""},
        {"//", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(QString::fromUtf8(c.plain), ZOT_InputsWidget::PlainPath(QString::fromUtf8(c.typed)));
    }
}

TEST(ZOT_InputsWidgetTest, TypedChosenAndRemovedInputsReachTheList) {
    ZOT_InputsWidget widget(nullptr, nullptr, nullptr, nullptr, "Inputs", 0);
    widget.show();
    QSignalSpy changed(&widget, &ZOT_InputsWidget::InputsChanged);
    GuiPromptScript prompts;
    // The answer for the folder chooser is set before "browseInput" is pressed. Its slash at the
    // end must be gone when the list is read back.
    prompts.Choose("/home/user/Documents/");
    ASSERT_TRUE(Fill(&widget, "inputPath", "//nas/media/"));
    ASSERT_TRUE(Press(&widget, "addInput"));
    // The box is emptied after a path was taken, ready for the next one.
    EXPECT_TRUE(widget.findChild<QLineEdit*>("inputPath")->text().isEmpty());
    ASSERT_TRUE(Press(&widget, "browseInput"));
    // Duplicates and relative paths are not added.
    ASSERT_TRUE(Fill(&widget, "inputPath", "//nas/media"));
    // "//nas/media/" was added earlier and is held without its last slash, so this path equals it.
    // Duplicates are found by comparing plain forms.
    ASSERT_TRUE(Press(&widget, "addInput"));
    ASSERT_TRUE(Fill(&widget, "inputPath", "docs"));
    ASSERT_TRUE(Press(&widget, "addInput"));
    EXPECT_EQ("docs", widget.findChild<QLineEdit*>("inputPath")->text())
        << "a refused path stays for correction";
    EXPECT_EQ(2u, widget.GetInputCount());
    // One signal for each of the two added paths; the duplicate and the relative path send none.
    EXPECT_EQ(2, changed.count());

    ZOT_List<uint32_t> inputs;
    // An old entry shows that UpdateInputs replaces the list's content: afterwards there are 2
    // entries, not 3, and the 7 is gone.
    inputs.AddItemToTail(7u, "stale");
    ASSERT_EQ(1, widget.UpdateInputs(&inputs));
    ASSERT_EQ(2u, inputs.Count());
    EXPECT_STREQ("//nas/media", inputs.GetHead()->GetName());
    EXPECT_STREQ("/home/user/Documents", inputs.GetTail()->GetName());
    EXPECT_EQ(0u, inputs.GetHead()->GetData());

    auto* list = widget.findChild<QListWidget*>("inputsList");
    // Removal works on the selected rows, so the row is selected first.
    list->item(0)->setSelected(true);
    ASSERT_TRUE(Press(&widget, "removeInput"));
    EXPECT_EQ(1u, widget.GetInputCount());
    EXPECT_EQ(3, changed.count());

    // Filling shows a command's inputs as they are, kinds kept.
    ZOT_List<uint32_t> stored;
    stored.AddItemToTail(0u, "/a");
    stored.AddItemToTail(1u, "/a/file.txt");
    // One input is still in the widget at this point. Filling replaces it, so reading back gives 2
    // entries.
    ASSERT_EQ(1, widget.FillWidget(&stored));
    ZOT_List<uint32_t> back;
    ASSERT_EQ(1, widget.UpdateInputs(&back));
    ASSERT_EQ(2u, back.Count());
    // The number beside the path comes back unchanged; paths typed or chosen in the widget get 0.
    EXPECT_EQ(1u, back.GetTail()->GetData());
}

// Folders whose names are not UTF-8 are listed in the plain-text escape and written back with their
// exact bytes: dir\xe9, dir\xe8 and a real dir\xef\xbf\xbd stay three folders.
TEST(ZOT_InputsWidgetTest, StoredPathsKeepTheirBytesAndShowEscaped) {
    ZOT_InputsWidget widget(nullptr, nullptr, nullptr, nullptr, "Inputs", 0);
    widget.show();
    // A lone E9 or E8 at the end is not valid UTF-8, and plain decoding would turn both into the
    // replacement character. The third name really holds that character as valid UTF-8, so it is
    // shown unescaped, and the three must not become one. The line break is escaped for display as
    // well.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"/t/dir\xE9", "/t/dir\\xe9"},
        {"/t/dir\xE8", "/t/dir\\xe8"},
        {"/t/dir\xEF\xBF\xBD", "/t/dir\xEF\xBF\xBD"},
        {"/t/new\nline", "/t/new\\nline"},
    };
    ZOT_List<uint32_t> stored;
    for (const auto& c : cases)
        stored.AddItemToTail(0u, c.stored);
    ASSERT_EQ(1, widget.FillWidget(&stored));
    // One added in the dialog beside them is taken as typed.
    ASSERT_TRUE(Fill(&widget, "inputPath", "/t/typed"));
    ASSERT_TRUE(Press(&widget, "addInput"));
    auto* list = widget.findChild<QListWidget*>("inputsList");
    ZOT_List<uint32_t> back;
    ASSERT_EQ(1, widget.UpdateInputs(&back));
    // Four stored paths and the typed one make 5. This has to be fatal, because the loop below
    // follows GetNext without checking for the end.
    ASSERT_EQ(std::size(cases) + 1, back.Count());
    auto* item = back.GetHead();
    // The list box and the returned list are walked side by side, which needs both in the order of
    // the cases. After the loop, item stands on the fifth entry, the typed path.
    for (size_t i = 0; i < std::size(cases); ++i, item = item->GetNext()) {
        SCOPED_TRACE(cases[i].shown);
        EXPECT_EQ(QString::fromUtf8(cases[i].shown), list->item(static_cast<int>(i))->text());
        EXPECT_STREQ(cases[i].stored, item->GetName());
    }
    EXPECT_STREQ("/t/typed", item->GetName());
}

// Return in the path box adds the path and goes no further, so a dialog around it is not accepted.
TEST(ZOT_InputsWidgetTest, ReturnInThePathBoxAddsAndStopsThere) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog is the widget's parent and deletes it, so the widget can still be asked for its
    // count after exec() has returned.
    auto* widget = new ZOT_InputsWidget(&dialog, nullptr, nullptr, nullptr, "Inputs", 0);
    layout->addWidget(widget);
    WhenModal([&](QWidget* d) {
        auto* path = d->findChild<QLineEdit*>("inputPath");
        Fill(d, "inputPath", "/srv/data");
        // A QDialog takes a Return that reaches it as a press of its default button, so the box
        // has to keep the key to itself.
        QTest::keyClick(path, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        d->close();
    });
    // 0 is the rejected result that close() gives; an accepted dialog would return 1.
    EXPECT_EQ(0, dialog.exec());
    EXPECT_EQ(1u, widget->GetInputCount());
}

TEST(ZOT_InputsWidgetTest, DroppedFoldersAreAddedFilesAreNot) {
    TempDir dir;
    const std::string folder = dir.Path() + "/music";
    std::filesystem::create_directories(folder);
    // The temporary stream creates an empty file and closes it at once. File and folder both have
    // to exist on disk, since their URLs look alike.
    ASSERT_TRUE(std::ofstream(dir.Path() + "/file.txt").good());
    ZOT_InputsWidget widget(nullptr, nullptr, nullptr, nullptr, "Inputs", 0);
    widget.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder)),
                  QUrl::fromLocalFile(QString::fromStdString(dir.Path() + "/file.txt")),
                  QUrl("https://example.org/")});
    // The result counts the added paths: 1 of the 3 URLs. The file is not a folder, and the web
    // address is not a local path.
    EXPECT_EQ(1, widget.AddDroppedUrls(data.urls()));
    ASSERT_EQ(1u, widget.GetInputCount());
    EXPECT_EQ(QString::fromStdString(folder), widget.findChild<QListWidget*>("inputsList")->item(0)->text());
}

TEST(ZOT_InputsWidgetTest, AnExtraChooserAddsWhatItAnswers) {
    ZOT_InputsWidget widget(nullptr, nullptr, nullptr, nullptr, "Inputs", 0);
    widget.show();
    // The extra button does not exist until a chooser is set.
    EXPECT_EQ(nullptr, widget.findChild<QToolButton*>("extraInput"));
    int asked = 0;
    widget.SetExtraChooser("Other ...", [&](QWidget*) {
        ++asked;
        // The answers pass the same rules as typed paths: the slash at the end goes and the
        // relative one is refused, so 2 of the 3 are added.
        return QStringList{"/remote/a/", "relative", "/remote/b"};
    });
    ASSERT_TRUE(Press(&widget, "Other ..."));
    EXPECT_EQ(1, asked);
    EXPECT_EQ(2u, widget.GetInputCount());
    // One chooser only: this machine's "Browse..." gives way to the other one.
    EXPECT_FALSE(widget.findChild<QToolButton*>("browseInput")->isVisibleTo(&widget));
    // An empty chooser takes the extra one away again, and the widget's own browse button returns.
    widget.SetExtraChooser("Other ...", nullptr);
    EXPECT_TRUE(widget.findChild<QToolButton*>("browseInput")->isVisibleTo(&widget));
}

} // namespace inputs_widget_test
