/*
 * Checks the message, question and folder dialogs through a process-wide set of hooks that stands
 * between the callers and whatever shows them. A test puts its own functions into the hooks, calls
 * the public functions and looks at what arrived. With no hooks set, the same calls must fall back
 * to plain console behaviour. The fixture saves and restores the hooks, since they outlive a
 * single test.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test leaves the process-wide hooks as it found them.
class DialogsTest : public ::testing::Test {
  protected:
    void TearDown() override { dialogHooks() = saved; }

    // The copy is taken when the fixture is built, before the test body runs. The hooks set below
    // capture locals by reference, so leaving them in place would let a later message write to
    // variables that are gone.
    DialogHooks saved = dialogHooks();
};

struct FullStopCase {
    const char* name;
    QString text;
    QString expected;
};

// The last UTF-16 unit is compared with the full stop, code 0x2E, and nothing looks at what kind
// of character it is. So ')' at 0x29 gets no stop, '/' at 0x2F gets one, and so does '?' at 0x3F.
// An emoji ends in a low surrogate, far above it.
TEST(WithFullStop, AppendsWhenTheLastCodeIsAboveTheFullStop) {
    const FullStopCase cases[] = {
        {"letter", "abc", "abc."},
        {"full stop already", "abc.", "abc."},
        {"closing parenthesis is below", "x)", "x)"},
        {"exclamation mark is below", "Fin!", "Fin!"},
        {"hyphen is below", "a-", "a-"},
        {"digit is above", "100", "100."},
        {"slash is just above", "a/", "a/."},
        {"question mark is above", "¿Qué?", "¿Qué?."},
        {"accented letter", "conexión", "conexión."},
        {"newline is below", "línea\n", "línea\n"},
        {"surrogate pair ends high", "x\U0001F600", "x\U0001F600."},
        {"empty", "", ""},
    };
    for (const FullStopCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withFullStop(c.text), c.expected);
    }
}

TEST_F(DialogsTest, MessagesReachTheirHooksAndOnlyErrorsGetTheFullStop) {
    std::vector<QString> information, errors;
    dialogHooks().information = [&](const QString& text) { information.push_back(text); };
    dialogHooks().error = [&](const QString& text) { errors.push_back(text); };

    showInformation("Unable to run x");
    showError("No se pudo conectar");

    EXPECT_EQ(information, std::vector<QString>{"Unable to run x"});
    EXPECT_EQ(errors, std::vector<QString>{"No se pudo conectar."});
}

TEST_F(DialogsTest, QuestionAndFolderAnswersComeFromTheirHooks) {
    QString askedText, askedCaption, folderCaption;
    dialogHooks().question = [&](const QString& text, const QString& caption) {
        askedText = text;
        askedCaption = caption;
        return true;
    };
    dialogHooks().pickFolder = [&](const QString& caption) -> std::optional<QString> {
        folderCaption = caption;
        return QString("/home/ana/Documentos");
    };

    EXPECT_TRUE(askQuestion("¿Actualizar?", "Quorvane"));
    EXPECT_EQ(askedText, "¿Actualizar?");
    EXPECT_EQ(askedCaption, "Quorvane");
    EXPECT_EQ(pickFolder("Carpeta"), std::optional<QString>("/home/ana/Documentos"));
    EXPECT_EQ(folderCaption, "Carpeta");
}

// Checked against what a person would see: the exact lines on standard error.
void expectConsoleBehaviour() {
    ::testing::internal::CaptureStderr();
    showInformation("Información é");
    showError("Fallo");
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The information text comes out unchanged and the error gains its full stop. Capture has
    // ended by this point, so the two calls below are checked by their answers alone: no, and no
    // folder.
    EXPECT_EQ(written, "Información é\nFallo.\n");
    EXPECT_FALSE(askQuestion("¿Seguro?", "Quorvane"));
    EXPECT_EQ(pickFolder("Carpeta"), std::nullopt);
}

TEST_F(DialogsTest, StartsWithTheConsoleBehaviour) {
    expectConsoleBehaviour();
}

TEST_F(DialogsTest, EmptyHooksFallBackToTheConsoleBehaviour) {
    // All hooks are cleared at once, so each of the four calls has to cope with an empty hook by
    // itself.
    dialogHooks() = DialogHooks{};
    expectConsoleBehaviour();
}

} // namespace
