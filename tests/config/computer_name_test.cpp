/*
 * Checks which computer names are taken as a folder name and the full sentence given for each
 * refusal. A table pairs a name with its reason; computerNameProblem returns nothing for a name it
 * takes, and otherwise a message built around that reason.
 */
#include "config/computer_name.h"

#include <gtest/gtest.h>

namespace {

// The name is this computer's folder on the account: one that reaches into another folder, or
// into a version area, would mix one computer's copies with another's.
TEST(ComputerNameProblem, OnlyANameThatIsOneFolderOfItsOwnIsTaken) {
    const struct {
        const char* name;
        QString computer;
        const char* reason; // null: taken
    } cases[] = {
        {"a plain name", "PC01", nullptr},
        {"a name with a dot inside", "portatil.casa", nullptr},
        {"a name with spaces and accents", "Portátil de Ana", nullptr},
        {"empty", "", "está vacío"},
        {"another computer's version area", "x/.versiones/2026", "contiene «/» o «\\»"},
        {"a slash at the end", "PC01/", "contiene «/» o «\\»"},
        {"a backslash", "PC01\\otro", "contiene «/» o «\\»"},
        {"the version area's own name", ".versiones", "empieza por un punto"},
        {"the parent folder", "..", "empieza por un punto"},
        {"a line break", "PC01\nPC02", "contiene caracteres de control"},
        {"a tab", "PC\t01", "contiene caracteres de control"},
        {"a delete character", "PC01\x7f", "contiene caracteres de control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> problem = computerNameProblem(c.computer);
        // A taken name has no reason to build a sentence from, so it is settled here before
        // c.reason is read as text.
        if (!c.reason) {
            EXPECT_EQ(problem, std::nullopt);
            continue;
        }
        // The name is quoted as typed, line breaks and tabs included. One reason is given per
        // name: "x/.versiones/2026" is refused for its slash, while ".versiones" and ".." are
        // refused for their leading dot.
        EXPECT_EQ(problem, "El nombre de este equipo («" + c.computer +
                               "») no sirve como carpeta de sus copias en la cuenta: " +
                               QString::fromUtf8(c.reason) +
                               ". No se hará ninguna copia hasta que el equipo tenga otro nombre");
    }
}

} // namespace
