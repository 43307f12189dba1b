#pragma once

#include "config/configuracion.h"
#include "support/user_locale_scope.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Whole-file reads and writes, so tests can compare files byte for byte.
inline QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A program folder of its own for each test, read and written under the C locale unless a
// test says otherwise.
class ProgramFolder : public ::testing::Test {
  protected:
    ProgramFolder() { config.ruta = dir.path() + u'/'; }

    void writeSettings(const QByteArray& text) { writeFileBytes(config.settingsPath(), text); }
    QByteArray savedSettings() const { return readFileBytes(config.settingsPath()); }
    // The settings as a fresh start reads them from the folder.
    TConfiguracion loaded() const {
        TConfiguracion fresh;
        fresh.ruta = config.ruta;
        fresh.cargarConfiguracion();
        return fresh;
    }

    QTemporaryDir dir;
    UserLocaleScope locale{QLocale::c()};
    TConfiguracion config;
};
