/*
 * Checks the JSON body that carries the password, compared as whole text, so that a blank added
 * between its members fails too.
 */
#include "settings/password_request.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildPasswordRequest, PasswordBecomesAJsonStringWithoutWhiteSpace) {
    struct Case {
        const char* name;
        QString password;
        QString pass; // the JSON text expected between the quotes
    };
    const Case cases[] = {
        {"plain", "secreto", "secreto"},
        {"double quote", "a\"b", "a\\\"b"},
        {"backslash", "C:\\clave\\", "C:\\\\clave\\\\"},
        {"accented letters stay as typed", QString::fromUtf8("contraseña é"),
         QString::fromUtf8("contraseña é")},
        {"blank stays", "dos palabras", "dos palabras"},
        {"named control characters", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"other control characters", QString(QChar(0x01)) + QChar(0x1f), "\\u0001\\u001f"},
        {"slash is not escaped", "a/b", "a/b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildPasswordRequest(c.password),
                  "{\"name\":\"Quorvane\",\"parameters\":{\"pass\":\"" + c.pass + "\"}}");
    }
}

} // namespace
