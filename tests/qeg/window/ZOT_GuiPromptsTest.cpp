/*
 * Checks the prompts in two ways. First the real message boxes are opened and answered by a
 * handler that runs while the box is modal, which shows the titles, the text format and the answer
 * returned for each button. Then a script object takes the place of the boxes, gives prepared
 * answers and keeps a record of what was asked. Code that calls ZOT_GuiPrompts::Get() is the same
 * in both cases.
 */
#include "libqeg/window/ZOT_GuiPrompts.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>

using namespace modal_driver;

// The standard boxes, driven for real: title per kind, text shown as plain text, answers per button.
TEST(ZOT_GuiPrompts, StandardBoxesShowPlainTextUnderTheirTitles) {
    struct Case {
        ZOT_PromptKind kind;
        const char* title;
        // Only the question takes this set of buttons; for the other kinds the switch below does
        // not pass it on.
        uint32_t buttons;
        const char* press;
        uint32_t expected;
    } cases[] = {
        {ZOT_PROMPT_INFORMATION, "Message", ZOT_PROMPT_OK, "OK", ZOT_PROMPT_OK},
        {ZOT_PROMPT_WARNING, "Warning", ZOT_PROMPT_OK, "OK", ZOT_PROMPT_OK},
        {ZOT_PROMPT_CRITICAL, "Error", ZOT_PROMPT_OK, "OK", ZOT_PROMPT_OK},
        {ZOT_PROMPT_QUESTION, "Warning", ZOT_PROMPT_YES | ZOT_PROMPT_NO, "No", ZOT_PROMPT_NO},
        {ZOT_PROMPT_QUESTION, "Warning",
         ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL | ZOT_PROMPT_YES_TO_ALL, "Yes to All",
         ZOT_PROMPT_YES_TO_ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QString title, text;
        // Starts at a value other than the expected one, so the check passes only if the box
        // really was a QMessageBox set to plain text.
        Qt::TextFormat format = Qt::AutoText;
        // Must be set before the prompt is opened, as the prompt blocks until a button is pressed.
        // The captured locals are filled during that time and read after the call has returned.
        WhenModal([&](QWidget* box) {
            title = box->windowTitle();
            auto* message = qobject_cast<QMessageBox*>(box);
            if (message) {
                text = message->text();
                format = message->textFormat();
            }
            EXPECT_TRUE(Press(box, c.press)) << c.press;
        });
        ZOT_GuiPrompts* prompts = ZOT_GuiPrompts::Get();
        uint32_t answer = 0;
        switch (c.kind) {
        case ZOT_PROMPT_INFORMATION:
            answer = prompts->Information(nullptr, "<b>x</b>");
            break;
        case ZOT_PROMPT_WARNING:
            answer = prompts->Warning(nullptr, "<b>x</b>");
            break;
        case ZOT_PROMPT_CRITICAL:
            answer = prompts->Critical(nullptr, "<b>x</b>");
            break;
        case ZOT_PROMPT_QUESTION:
            answer = prompts->Question(nullptr, "<b>x</b>", c.buttons);
            break;
        }
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, "<b>x</b>");
        EXPECT_EQ(format, Qt::PlainText);
    }
}

// Closing the box without a button must never count as consent. Yes is passed as the last argument
// on purpose, so an answer that merely repeated it would fail.
TEST(ZOT_GuiPrompts, EscapeAnswersCancelWhenOfferedElseNo) {
    for (uint32_t buttons : {uint32_t(ZOT_PROMPT_YES | ZOT_PROMPT_NO),
                             uint32_t(ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL)}) {
        WhenModal([](QWidget* box) { box->close(); });
        uint32_t answer = ZOT_GuiPrompts::Get()->Question(nullptr, "Delete?", buttons, ZOT_PROMPT_YES);
        EXPECT_EQ(answer,
                  (buttons & ZOT_PROMPT_CANCEL) ? uint32_t(ZOT_PROMPT_CANCEL) : uint32_t(ZOT_PROMPT_NO));
    }
}

TEST(ZOT_GuiPrompts, ScriptRecordsAndAnswersAndNormalisesChosenPaths) {
    GuiPromptScript script;
    script.Answer(ZOT_PROMPT_YES);
    // Doubled slashes, "." and "b/.." are taken out: "/tmp//a/./b/../c.txt" becomes
    // "/tmp/a/c.txt".
    script.Choose("/tmp//a/./b/../c.txt");
    EXPECT_EQ(ZOT_GuiPrompts::Get()->Question(nullptr, "Go?"), uint32_t(ZOT_PROMPT_YES));
    // No answer is left for this prompt, so it falls back to OK.
    EXPECT_EQ(ZOT_GuiPrompts::Get()->Information(nullptr, "Done"), uint32_t(ZOT_PROMPT_OK));
    EXPECT_EQ(ZOT_GuiPrompts::Get()->GetSaveFileName(nullptr, "Save", QString(), QString()), "/tmp/a/c.txt");
    // The one prepared path was used up by the save dialog, so this chooser returns an empty
    // string, like a cancelled one.
    EXPECT_EQ(ZOT_GuiPrompts::Get()->GetOpenFileName(nullptr, "Open", QString(), QString()), QString());
    // File choosers are recorded apart from the prompts, by caption, so only the question and the
    // information count here.
    ASSERT_EQ(script.GetAsked().size(), 2u);
    EXPECT_EQ(script.GetAsked()[0].title, "Warning");
    EXPECT_EQ(script.GetAsked()[1].title, "Message");
    EXPECT_EQ(script.GetChooserCaptions(), (std::vector<QString>{"Save", "Open"}));
}

TEST(ZOT_GuiPrompts, DefaultDirectoryIsTheHomeFolder) {
    EXPECT_EQ(ZOT_GuiPrompts::DefaultDirectory(), QDir::homePath());
    // Guards the suites themselves: the home folder must be the one made for the tests, not that
    // of the user running them.
    EXPECT_TRUE(QDir::homePath().contains("trovix-test-")) << "the suites run with a private home";
}
