#include "rc/json_access.h"
#include "rc/rclone_rc.h"

#include "devtools/rclone_daemon.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::AllOf;
using ::testing::Field;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

// The client against the real `rclone rcd`, on a free loopback port of its own.
class RealDaemonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        const QString config = folder.filePath("r.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        RcloneDaemonOptions options;
        options.configPath = config;
        options.credentials = {"u", "p"};
        daemon = std::make_unique<RcloneDaemon>(options);
        ASSERT_NO_THROW(daemon->start());
    }
    // Stopped here so that a failed test never leaves a daemon behind.
    void TearDown() override {
        if (daemon)
            daemon->stop();
    }

    QTemporaryDir folder;
    std::unique_ptr<RcloneDaemon> daemon;
};

TEST_F(RealDaemonTest, NoopAnswersAnEmptyObject) {
    EXPECT_EQ(daemon->client().rc("rc/noop", "{}").trimmed(), "{}");
}

TEST_F(RealDaemonTest, JobListHasAnArrayOfJobIds) {
    const std::optional<JsonValue> reply = parseReply(daemon->client().rc("job/list", "{}"));
    ASSERT_TRUE(reply);
    const JsonValue& jobids = memberValue(reply, "jobids");
    ASSERT_TRUE(jobids.isArray());
    for (const JsonValue& id : jobids.items)
        EXPECT_TRUE(id.isNumber()) << id.jsonText().toStdString();
}

TEST_F(RealDaemonTest, WrongPasswordRaisesUnauthorized) {
    TRcloneRC rc(daemon->port());
    rc.setCredentials({"u", "wrong"});
    EXPECT_THAT([&] { rc.rc("rc/noop", "{}"); },
                Throws<ProtocolError>(AllOf(
                    Field("status", &ProtocolError::status, 401),
                    Property("what", &ProtocolError::what, StrEq("HTTP/1.0 401 Unauthorized")))));
}

// The daemon's own reading of a body whose folder names hold an accented letter and
// backslashes: the error echoes the input as it arrived.
TEST_F(RealDaemonTest, AccentedPathArrivesAsSentWithSlashes) {
    try {
        daemon->client().rc("operations/list",
                            QString::fromUtf8(R"({"fs":"C:\Datos\Año","remote":""})"));
        FAIL() << "listing a remote that does not exist succeeded";
    } catch (const ProtocolError& error) {
        const std::optional<JsonValue> reply = parseReply(error.body);
        ASSERT_TRUE(reply) << error.body.toStdString();
        const JsonValue& input = memberValue(reply, "input");
        EXPECT_EQ(memberValue(&input, "fs").valueText(), QString::fromUtf8("C:/Datos/Año"));
    }
}

TEST_F(RealDaemonTest, StoppedDaemonRefusesConnections) {
    daemon->stop();
    EXPECT_THAT([&] { daemon->client().rc("rc/noop", "{}"); },
                ThrowsMessage<SocketError>(StrEq("Socket Error # 10061\r\nConnection refused.")));
}

// Later tests rely on a failed start telling why, in the daemon's own words.
TEST(RcloneDaemonStart, FailureCarriesTheDaemonsOutput) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    RcloneDaemonOptions options;
    options.configPath = folder.filePath("r.conf");
    options.extraArgs = {"--no-such-flag"};
    RcloneDaemon daemon(options);
    EXPECT_THAT([&] { daemon.start(); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::AllOf(::testing::HasSubstr("unknown flag: --no-such-flag"),
                                     ::testing::HasSubstr("ended before it answered"))));
}

} // namespace
