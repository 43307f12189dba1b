// The weekday boxes and "Todos los dias": loading a mask ticks boxes whose click actions
// recompute the mask as they go, so the loaded and the resulting mask can differ.
#include "form_fixture.h"
#include "gui/settings_pages.h"

#include <QCheckBox>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// In the order of their bits: Monday to Sunday, then "Todos los dias".
constexpr std::array<const char*, 8> boxNames{"CBLunes",   "CBMartes",      "CBMiercoles",
                                              "CBJueves",  "CBViernes",     "CBSabado",
                                              "CBDomingo", "CBTodoslosdias"};

class WeekdayMaskTest : public FormTest {
  protected:
    void openWithDays(int dias) {
        folder.writeFile("Quorvane.conf",
                         "[Quorvane]\r\ndias=" + QByteArray::number(dias) + "\r\n");
        openForm();
    }

    // The ticked boxes as a mask, read from the boxes themselves.
    unsigned tickedBoxes() const {
        unsigned mask = 0;
        for (std::size_t bit = 0; bit < boxNames.size(); ++bit)
            if (control<QCheckBox>(boxNames[bit]).isChecked())
                mask |= 1u << bit;
        return mask;
    }

    unsigned diasBackup() const { return program->configuracion.diasBackup; }
};

struct LoadCase {
    const char* name;
    int loaded;
    unsigned ticked;
    unsigned diasBackup;
};

TEST_F(WeekdayMaskTest, LoadingTicksTheBoxesAndTheirActionsRecomputeTheMask) {
    const LoadCase cases[] = {
        {"nothing", 0, 0, 0},
        {"monday and wednesday", 5, 5, 5},
        {"every weekday", 127, 127, 127},
        // The weekdays come first; ticking "Todos" then changes no weekday, so bit 7 is lost.
        {"every weekday and every day", 255, 255, 127},
        // "Todos" ticks the weekdays, each recomputing the mask with bit 7 set.
        {"only every day", 128, 255, 255},
        {"sunday and every day", 64 + 128, 255, 255},
        {"all but monday and every day", 254, 255, 255},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        openWithDays(c.loaded);
        EXPECT_EQ(tickedBoxes(), c.ticked);
        EXPECT_EQ(diasBackup(), c.diasBackup);
    }
}

struct ClickCase {
    const char* name;
    int loaded;
    std::vector<const char*> clicks; // boxes clicked by the user, in order
    unsigned ticked;
    unsigned diasBackup;
};

TEST_F(WeekdayMaskTest, ClicksKeepTheMaskInStepWithTheBoxes) {
    const ClickCase cases[] = {
        {"ticking a weekday", 0, {"CBViernes"}, 16, 16},
        {"unticking a weekday", 5, {"CBLunes"}, 4, 4},
        {"ticking every day with a weekday unticked", 5, {"CBTodoslosdias"}, 255, 255},
        {"ticking every day with all seven ticked", 127, {"CBTodoslosdias"}, 255, 127},
        {"unticking every day unticks the weekdays", 128, {"CBTodoslosdias"}, 0, 0},
        {"unticking every day with no weekday ticked keeps the mask",
         128,
         {"CBLunes", "CBMartes", "CBMiercoles", "CBJueves", "CBViernes", "CBSabado", "CBDomingo",
          "CBTodoslosdias"},
         0,
         128},
        {"unticking monday while every day stays", 128, {"CBLunes"}, 254, 254},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        openWithDays(c.loaded);
        for (const char* box : c.clicks)
            control<QCheckBox>(box).click();
        EXPECT_EQ(tickedBoxes(), c.ticked);
        EXPECT_EQ(diasBackup(), c.diasBackup);
    }
}

TEST_F(WeekdayMaskTest, DaysMaskReturnsTheBoxesAsTheyWereAndNeverUnticks) {
    openWithDays(1 + 8); // Monday and Thursday

    EXPECT_EQ(daysMask(*form, 0), 9u);
    EXPECT_EQ(tickedBoxes(), 9u);

    EXPECT_EQ(daysMask(*form, 4), 9u); // Wednesday is ticked after the read
    EXPECT_EQ(tickedBoxes(), 1u + 4u + 8u);
    EXPECT_EQ(diasBackup(), 1u + 4u + 8u);
}

} // namespace
