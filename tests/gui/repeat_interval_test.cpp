// "Repetir cada ... horas": digits only when typed, and a text that is no 32-bit integer is
// reported while the interval keeps its value.
#include "form_fixture.h"

#include <QTest>

#include <QLineEdit>

namespace {

// Starts each test with a stored interval of 6, a value that shows whether a refused text left the
// setting alone. Tests change the edit by keys or by setText and compare the interval and the
// recorded errors after it.
class RepeatIntervalTest : public FormTest {
  protected:
    void SetUp() override {
        folder.writeFile("Quorvane.conf", "[Quorvane]\r\nrepetir=6\r\n");
        openForm();
    }

    QLineEdit& edit() const { return control<QLineEdit>("ERepetir"); }
    int repetirbackup() const { return program->configuracion.repetirbackup; }
};

TEST_F(RepeatIntervalTest, EmptyingReportsTheTextAndKeepsTheInterval) {
    ASSERT_EQ(edit().text(), "6");
    edit().selectAll();
    // Deleting the selection is a single change from "6" to empty, hence exactly one error.
    QTest::keyClick(&edit(), Qt::Key_Backspace);

    // The message puts two apostrophes on each side of the text; with an empty text they meet as
    // four.
    EXPECT_EQ(dialogs.errors, std::vector<QString>{"'''' is not a valid integer value."});
    EXPECT_EQ(repetirbackup(), 6);

    QTest::keyClicks(&edit(), "2");
    EXPECT_EQ(repetirbackup(), 2);
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(RepeatIntervalTest, OnlyDigitsCanBeTyped) {
    // The letter, the sign and the space are dropped. The digits go in after the stored 6, giving
    // "61" and then "612".
    QTest::keyClicks(&edit(), "1a-2 ");

    EXPECT_EQ(edit().text(), "612");
    EXPECT_EQ(repetirbackup(), 612);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RepeatIntervalTest, TypingBeyondTheIntegerRangeReportsEachTextAndKeepsTheLastNumber) {
    edit().clear();
    // Emptying the edit reports an error of its own, which must not count below.
    dialogs.errors.clear();

    // Eleven nines, converted after each key. Nine of them, 999999999, still fit below 2147483647;
    // the tenth and the eleventh key each go over and report, so the nine-digit value stays.
    QTest::keyClicks(&edit(), "99999999999");

    EXPECT_EQ(dialogs.errors,
              (std::vector<QString>{"''9999999999'' is not a valid integer value.",
                                    "''99999999999'' is not a valid integer value."}));
    EXPECT_EQ(repetirbackup(), 999999999);
}

// `repetirbackup` is the interval expected afterwards: the converted number, or the 6 set before
// when the text is reported.
struct IntegerTextCase {
    const char* name;
    QString text;
    int repetirbackup;
    bool reported;
};

TEST_F(RepeatIntervalTest, TextsSetByTheProgramConvertWithinTheSignedRange) {
    // setText does not pass through the filter on typed keys, so signs and letters reach the
    // conversion. The smallest value is written as a subtraction because 2147483648 does not fit
    // in an int.
    const IntegerTextCase cases[] = {
        {"largest", "2147483647", 2147483647, false},
        {"one above the largest", "2147483648", 6, true},
        {"smallest", "-2147483648", -2147483647 - 1, false},
        {"one below the smallest", "-2147483649", 6, true},
        {"leading zeros", "007", 7, false},
        {"not a number", "12x", 6, true},
    };
    for (const IntegerTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back directly, without touching the edit, so a kept value is always 6 and not the
        // result of the case before.
        program->configuracion.repetirbackup = 6;
        dialogs.errors.clear();

        edit().setText(c.text);

        EXPECT_EQ(repetirbackup(), c.repetirbackup);
        const std::vector<QString> expectedErrors =
            c.reported ? std::vector<QString>{"''" + c.text + "'' is not a valid integer value."}
                       : std::vector<QString>{};
        EXPECT_EQ(dialogs.errors, expectedErrors);
    }
}

} // namespace
