#pragma once

#include "support/user_locale_scope.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// A reply captured from the real daemon, as received: tests/fixtures/stats/<name>.
inline QString capturedReply(const QString& name) {
    QFile file(QStringLiteral(QUORVANE_FIXTURES "/stats/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the fixture " << name.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}
