/*
 * Checks how TJobStatus::parseJSON() fills a record from a "job/status" reply, both when the reply
 * is complete and when a member is missing or unusable. Each case parses into a record that
 * already holds the values of an earlier job, then compares it with an expected record as one line
 * of text. The expected record is either written out or made from a base record plus the case's
 * own change. Together the failing cases fix the order of reading: finished, success, the two
 * times, duration, error and last output.
 */
#include "common/errors.h"
#include "stats/job_status.h"
#include "stats_test_support.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

// Joins the seven fields into one text, so a failed comparison shows the whole record. The
// brackets make an empty text visible, and the flags appear as 1 or 0: a finished job with no
// output reads "finished=1 duration=[00:00:29] output=[]" and so on.
std::string describe(const TJobStatus& j) {
    return QStringLiteral("finished=%1 duration=[%2] output=[%3] error=[%4] endTime=[%5] "
                          "startTime=[%6] success=%7")
        .arg(j.finished)
        .arg(j.duration, j.output, j.error, j.endTime, j.startTime)
        .arg(j.success)
        .toStdString();
}

// What the record held for the job read before, so that a test sees which fields changed.
TJobStatus previousJob() {
    // The flags are the opposite of what jobReply() sends by default, and no text equals one of
    // its texts. A field that was read can therefore be told from one that was left alone.
    TJobStatus j;
    j.finished = false;
    j.duration = QStringLiteral("00:00:01");
    j.output = QStringLiteral("salida previa");
    j.error = QStringLiteral("error previo");
    j.endTime = QStringLiteral("fin previo");
    j.startTime = QStringLiteral("inicio previo");
    j.success = true;
    return j;
}

// A "job/status" reply whose members may be replaced; `duration`, `output` and the flags are
// JSON texts.
QString jobReply(const QString& finished = QStringLiteral("true"),
                 const QString& success = QStringLiteral("false"),
                 const QString& duration = QStringLiteral("3725.9"),
                 const QString& output = QStringLiteral("\"hecho\"")) {
    // The values are pasted in as they are, so a text has to bring its own quotes, and {} or null
    // can stand in place of any of them.
    QString reply =
        QStringLiteral("{\n\t\"duration\": %1,\n\t\"endTime\": \"2026-12-15T04:09:52Z\","
                       "\n\t\"error\": \"fallo\",\n\t\"id\": 2")
            .arg(duration);
    // An empty argument leaves the member out altogether: jobReply("true", "") has no "success".
    // Duration has no such check and must be given.
    if (!finished.isEmpty())
        reply += QStringLiteral(",\n\t\"finished\": ") + finished;
    if (!output.isEmpty())
        reply += QStringLiteral(",\n\t\"output\": ") + output;
    reply += QStringLiteral(",\n\t\"startTime\": \"2026-12-15T04:09:23Z\"");
    if (!success.isEmpty())
        reply += QStringLiteral(",\n\t\"success\": ") + success;
    return reply + QStringLiteral("\n}\n");
}

// The record after reading jobReply() with its defaults.
void setAllFields(TJobStatus& j) {
    j.finished = true;
    j.success = false;
    j.endTime = QStringLiteral("2026-12-15T04:09:52Z");
    j.startTime = QStringLiteral("2026-12-15T04:09:23Z");
    // 3725.9 seconds are 3600 + 2 * 60 + 5.9, and the fraction is dropped.
    j.duration = QStringLiteral("01:02:05");
    j.error = QStringLiteral("fallo");
    j.output = QStringLiteral("hecho");
}

// The times are kept as the daemon wrote them, down to the nanoseconds. In the finished reply they
// lie 29.2 seconds apart, which agrees with the 00:00:29. A running job has the zero time as its
// end, and a failed one is finished without success.
TEST(JobStatusParse, ReadsTheDaemonsRepliesForAFinishedARunningAndAFailedCopy) {
    const struct {
        const char* name;
        const char* fixture;
        TJobStatus expected;
    } cases[] = {
        {"finished",
         "job-status-finished.json",
         {true, "00:00:29", "", "", "2026-12-15T04:09:52.907124015Z",
          "2026-12-15T04:09:23.684957006Z", true}},
        {"running (output null)",
         "job-status-running.json",
         {false, "00:00:00", "", "", "0001-01-01T00:00:00Z", "2026-12-15T04:09:23.684957006Z",
          false}},
        {"failed",
         "job-status-failed.json",
         {true, "00:00:00", "", "directory not found", "2026-12-15T04:09:27.793444647Z",
          "2026-12-15T04:09:27.792096962Z", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The null output of the running job has to clear "salida previa"; starting from an empty
        // record would not show whether it does.
        TJobStatus status = previousJob();
        status.parseJSON(capturedReply(QString::fromLatin1(c.fixture)));
        EXPECT_EQ(describe(status), describe(c.expected));
    }
}

// Durations are cut and not rounded, so 0.5 gives 00:00:00, and hours do not wrap at a day: 90000
// / 3600 is 25. For the output, an object or an array gives an empty text and a number gives its
// digits. The escapes stand in a raw string, so the parser and not the C++ compiler decodes them.
TEST(JobStatusParse, ReadsDurationAndTextMembers) {
    const struct {
        const char* name;
        QString reply;
        std::function<void(TJobStatus&)> change; // applied to the fully read record
    } cases[] = {
        {"duration truncated to whole seconds", jobReply(), [](TJobStatus&) {}},
        {"half a second", jobReply("true", "false", "0.5"),
         [](TJobStatus& j) { j.duration = QStringLiteral("00:00:00"); }},
        {"hours past a day", jobReply("true", "false", "90000"),
         [](TJobStatus& j) { j.duration = QStringLiteral("25:00:00"); }},
        {"output an empty object", jobReply("true", "true", "3725.9", "{}"),
         [](TJobStatus& j) {
             j.success = true;
             j.output.clear();
         }},
        {"output an array", jobReply("true", "false", "3725.9", "[\"a\"]"),
         [](TJobStatus& j) { j.output.clear(); }},
        {"output a number", jobReply("true", "false", "3725.9", "12"),
         [](TJobStatus& j) { j.output = QStringLiteral("12"); }},
        {"output with escapes decoded",
         jobReply("true", "false", "3725.9", R"("l\u00ednea\n\"2\"")"),
         [](TJobStatus& j) { j.output = QStringLiteral("línea\n\"2\""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJobStatus status = previousJob();
        status.parseJSON(c.reply);
        TJobStatus expected;
        setAllFields(expected);
        c.change(expected);
        EXPECT_EQ(describe(status), describe(expected));
    }
}

// A failed parse is not rolled back. Members read before the failing one keep their new values and
// the rest stay as they were, so each change lists just what was read up to that point.
TEST(JobStatusParse, RaisesAndKeepsTheFieldsAfterTheFailingMember) {
    // Missing stands for a member that is not there, which includes an empty reply and one that is
    // not JSON. Conversion stands for a member that is there with a value of the wrong kind.
    enum class Kind { Missing, Conversion };
    const struct {
        const char* name;
        QString reply;
        Kind kind;
        const char* message;                     // checked for conversion errors
        std::function<void(TJobStatus&)> change; // applied to previousJob()
    } cases[] = {
        {"empty reply", QString(), Kind::Missing, "", [](TJobStatus&) {}},
        {"not JSON", QStringLiteral("<html>"), Kind::Missing, "", [](TJobStatus&) {}},
        {"finished null", jobReply("null"), Kind::Conversion, "'null' is not a valid boolean value",
         [](TJobStatus&) {}},
        {"no success sets finished only", jobReply("true", ""), Kind::Missing, "",
         [](TJobStatus& j) { j.finished = true; }},
        {"success a text", jobReply("true", "\"yes\""), Kind::Conversion,
         "'\"yes\"' is not a valid boolean value", [](TJobStatus& j) { j.finished = true; }},
        {"duration an object", jobReply("true", "false", "{}"), Kind::Conversion,
         "'' is not a valid floating point value",
         [](TJobStatus& j) {
             // An object has no text of its own, so the message quotes an empty one. Error and
             // output come after the duration and keep their previous texts.
             j.finished = true;
             j.success = false;
             j.endTime = QStringLiteral("2026-12-15T04:09:52Z");
             j.startTime = QStringLiteral("2026-12-15T04:09:23Z");
         }},
        {"duration a text", jobReply("true", "false", "\"12\""), Kind::Conversion,
         "'12' is not a valid floating point value",
         [](TJobStatus& j) {
             // A number in quotes is refused even though its digits could be read. The message
             // shows it without the quotes, unlike the "yes" given for success above.
             j.finished = true;
             j.success = false;
             j.endTime = QStringLiteral("2026-12-15T04:09:52Z");
             j.startTime = QStringLiteral("2026-12-15T04:09:23Z");
         }},
        {"no output", jobReply("true", "false", "3725.9", ""), Kind::Missing, "",
         [](TJobStatus& j) {
             // setAllFields() overwrites the output too, so the earlier text is put aside and
             // restored.
             const QString previousOutput = j.output;
             setAllFields(j);
             j.output = previousOutput;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJobStatus status = previousJob();
        // The matchers need something to call, and they run it once. The record is captured by
        // reference, so what the parse had stored before it threw can still be compared below.
        const auto parse = [&] { status.parseJSON(c.reply); };
        if (c.kind == Kind::Conversion)
            EXPECT_THAT(parse, ThrowsMessage<ConversionError>(StrEq(c.message)));
        else
            EXPECT_THAT(parse, Throws<MissingMemberError>());
        TJobStatus expected = previousJob();
        c.change(expected);
        EXPECT_EQ(describe(status), describe(expected));
    }
}

} // namespace
