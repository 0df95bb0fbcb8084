// dravo_test.cpp: the middleware inspector as engineers and scripts run it.
//
// On the embedded server the runtime server lives inside the dravo process,
// so each test feeds it a session of commands on standard input: load the
// sample plant, then inspect and change it. Every command's output, its
// "(error) <code> <text>" line and the exit status (0 all succeeded, 1 one
// failed, 2 wrong command line) are checked. On Redis (a server the test
// starts) the runtime server outlives each dravo process, so separate runs
// load, read, write and watch the same plant, as engineers do on site.
#include "redisserver.h"
#include "toolprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kPlant = QStringLiteral(MV_SAMPLE_PLANT);
// The sample plant's 33 kV feeder 01 breaker: its name-index record and the
// status record it points to.
const QString kBreakerName = QStringLiteral("KestrelHill.33kV.Feeder01.CB.Position");
const QString kBreakerRecord = QStringLiteral("STATUS100091");

bool matches(const QString& text, const QString& pattern)
{
    return text.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption));
}

class DravoTest : public ::testing::Test
{
protected:
    QProcessEnvironment environment(const QString& servers = QStringLiteral("embedded")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRAVO_SETTINGS"), m_dir.filePath(QStringLiteral("servers.conf")));
        env.insert(QStringLiteral("DRAVO_SERVERS"), servers);
        env.insert(QStringLiteral("DRAVO_WAIT_SCALE"), QStringLiteral("0.01"));
        return env;
    }

    // A session of commands after loading the sample plant.
    mvtest::ToolRun session(const QStringList& commands, const QStringList& options = {})
    {
        const QString script = QStringLiteral("load ") + kPlant + QLatin1Char('\n') + commands.join(QLatin1Char('\n'))
                             + QLatin1Char('\n');
        return mvtest::runTool(QStringLiteral(DRAVO_PATH), options, environment(), script.toUtf8());
    }

    mvtest::ToolRun command(const QStringList& arguments, const QString& servers = QStringLiteral("embedded"))
    {
        return mvtest::runTool(QStringLiteral(DRAVO_PATH), arguments, environment(servers));
    }

    QTemporaryDir m_dir;
};

TEST_F(DravoTest, LoadReportsThePlantSummary)
{
    const mvtest::ToolRun run = session({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("loaded 2 stations, 4 channels, 8 remote units, 2000 status, "
                                                "1500 analog and 500 text points (8029 records)")))
        << run.out.toStdString();
}

TEST_F(DravoTest, GetDecodesEveryFieldThroughTheDictionary)
{
    const mvtest::ToolRun run = session({QStringLiteral("get ") + kBreakerName, QStringLiteral("get ") + kBreakerRecord});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^KestrelHill.33kV.Feeder01.CB.Position \\(NAMEINDEX, 8 bytes\\)$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  id\\s+= 100091$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  objectType\\s+= 0$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^STATUS100091 \\(STATUS, 688 bytes\\)$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  pid\\s+= 100091$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  rtuId\\s+= 2$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  fullname\\s+= \"KestrelHill.33kV.Feeder01.CB.Position\"$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  normalState\\s+= 1$")));
}

TEST_F(DravoTest, PutWritesFieldsThatTheNextGetShows)
{
    const mvtest::ToolRun run = session({QStringLiteral("put ") + kBreakerRecord + QStringLiteral(" lastvalue=0 quality=4"),
                                         QStringLiteral("get ") + kBreakerRecord});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^OK$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  lastvalue\\s+= 0$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  quality\\s+= 4$")));
}

TEST_F(DravoTest, PutPublishesTheUpdatedRecordAsARawChange)
{
    const mvtest::ToolRun run = session({QStringLiteral("mkbox raw RAW_CHANGE"),
                                         QStringLiteral("put ") + kBreakerRecord + QStringLiteral(" quality=4"),
                                         QStringLiteral("watch box raw 1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^#1 STATUS100091 \\(STATUS, 688 bytes\\)$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  quality\\s+= 4$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^1 records$")));
}

TEST_F(DravoTest, PutRefusesAValueThatIsNotANumberAndSaysWhy)
{
    const mvtest::ToolRun run = session({QStringLiteral("put ") + kBreakerRecord + QStringLiteral(" quality=abc"),
                                         QStringLiteral("put ") + kBreakerRecord + QStringLiteral(" noSuchField=1"),
                                         QStringLiteral("put ") + kBreakerRecord + QStringLiteral(" lastvalue=300")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2004 The value does not fit the field's kind: \"abc\" is not an integer")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2003 The record type has no such field: STATUS has no field noSuchField")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2005"))) << "an int8 field cannot take 300";
}

TEST_F(DravoTest, MgetPrintsTheRecordsFoundAndFailsForMissingOnes)
{
    const mvtest::ToolRun run = session({QStringLiteral("mget ") + kBreakerRecord + QStringLiteral(" NoSuchPoint ") + kBreakerName});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(matches(run.out, QStringLiteral("^2 of 3 found$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^STATUS100091 \\(STATUS")));
}

TEST_F(DravoTest, ListNamesEveryRecordOfAType)
{
    const mvtest::ToolRun run = session({QStringLiteral("list COMMLINK")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^COMMLINK1\nCOMMLINK2\nCOMMLINK3\nCOMMLINK4\n4 records$")))
        << run.out.toStdString();
}

TEST_F(DravoTest, EventReachesABoxAndWatchPrintsItDecoded)
{
    const mvtest::ToolRun run = session({QStringLiteral("mkbox notes NOTIFY_MESSAGE"),
                                         QStringLiteral("event NOTIFY_MESSAGE NOTIFY_MESSAGE cmdCode=12 param=\"hello world\""),
                                         QStringLiteral("watch box notes 1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^#1 \\(no name\\) \\(NOTIFY_MESSAGE, 0 bytes\\)$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  cmdCode = 12$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  param   = \"hello world\"$")));
}

TEST_F(DravoTest, BoxesShowsKindCapacityQueueAndDrops)
{
    QStringList commands{QStringLiteral("mkbox small 20004 5")};
    for (int i = 0; i < 7; ++i)
        commands << QStringLiteral("event 20004 NOTIFY_MESSAGE cmdCode=%1").arg(i);
    commands << QStringLiteral("boxes");
    const mvtest::ToolRun run = session(commands);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^small\\s+20004\\s+5\\s+5\\s+2  no\\s*$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^1 boxes$")));
}

TEST_F(DravoTest, RmboxDeletesTheBoxAndAMissingBoxIsReported)
{
    const mvtest::ToolRun run = session({QStringLiteral("mkbox gone 20004"), QStringLiteral("rmbox gone"),
                                         QStringLiteral("boxes"), QStringLiteral("watch box gone 1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(matches(run.out, QStringLiteral("^0 boxes$"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2001 No such record, event box or type: gone")));
}

TEST_F(DravoTest, SendToATargetWithoutReceiverFailsWith2017)
{
    const mvtest::ToolRun run = session({QStringLiteral("send Driver9 REMOTE_RTU_COMMAND pid=3 cmd=0")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2017 No receiver serves the target (driver not running): Driver9")))
        << run.err.toStdString();
}

TEST_F(DravoTest, WatchEndsWhenNothingArrivesWithinTheWait)
{
    const mvtest::ToolRun run = session({QStringLiteral("watch kind NOTIFY_MESSAGE 1")}, {QStringLiteral("--wait"), QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(matches(run.out, QStringLiteral("^watching kind 20004$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^0 records$")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2000")));
}

TEST_F(DravoTest, WatchWithoutLimitStopsWhenTerminated)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(DRAVO_PATH), {QStringLiteral("watch"), QStringLiteral("kind"), QStringLiteral("20004")});
    ASSERT_TRUE(process.waitForStarted(30000));
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("watching kind 20004"); ++i) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("watching kind 20004")) << out.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(out.contains("0 records\n")) << out.toStdString();
}

TEST_F(DravoTest, DescribeAndTypesNeedNoServer)
{
    // An address where nothing listens: the dictionary alone answers.
    mvtest::ToolRun run = command({QStringLiteral("describe"), QStringLiteral("CMD_RESPONSE")},
                                  QStringLiteral("redis://127.0.0.1:1"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^CMD_RESPONSE \\(520 bytes\\)$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  failwhy\\s+int16\\s+offset 0 size 2$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  failMessage\\s+utf16\\s+offset 8 size 512$")));
    run = command({QStringLiteral("types")}, QStringLiteral("redis://127.0.0.1:1"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(matches(run.out, QStringLiteral("^STATUS$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^CHANGED_ANALOG$")));
}

TEST_F(DravoTest, DescribeOfAnUnknownTypeFails)
{
    const mvtest::ToolRun run = command({QStringLiteral("describe"), QStringLiteral("NO_SUCH_TYPE")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2001 No such record, event box or type: NO_SUCH_TYPE")));
}

TEST_F(DravoTest, HeartbeatsAndServerDescribeTheConnection)
{
    const mvtest::ToolRun run = session({QStringLiteral("heartbeats"), QStringLiteral("server")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^0 heartbeat entries$")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^active server: embedded$"))) << run.out.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^address 1: embedded$")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("settings file: ") + m_dir.filePath(QStringLiteral("servers.conf"))));
}

TEST_F(DravoTest, ASessionGoesOnAfterAFailedCommandAndExits1)
{
    const mvtest::ToolRun run = session({QStringLiteral("get NoSuchPoint"), QStringLiteral("# a comment"), QString(),
                                         QStringLiteral("list STATION")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2001 No such record, event box or type: NoSuchPoint")));
    EXPECT_TRUE(matches(run.out, QStringLiteral("^2 records$"))) << run.out.toStdString();
}

TEST_F(DravoTest, UnknownCommandSuggestsHelpAndExits2)
{
    const mvtest::ToolRun run = command({QStringLiteral("frobnicate")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("unknown command \"frobnicate\" (try: help)")));
}

TEST_F(DravoTest, MissingArgumentPrintsTheCommandsUsageAndExits2)
{
    mvtest::ToolRun run = command({QStringLiteral("get")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("usage: get NAME")));
    run = command({QStringLiteral("watch"), QStringLiteral("sideways"), QStringLiteral("x")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("watch: give")));
    run = command({QStringLiteral("put"), kBreakerRecord, QStringLiteral("quality")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("expected FIELD=VALUE, got \"quality\""))) << run.err.toStdString();
}

TEST_F(DravoTest, UnknownOptionPrintsUsageAndExits2)
{
    mvtest::ToolRun run = command({QStringLiteral("--no-such-option")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("usage: dravo")));
    EXPECT_TRUE(run.out.isEmpty());
    run = command({QStringLiteral("--wait"), QStringLiteral("soon"), QStringLiteral("types")});
    EXPECT_EQ(run.exitCode, 2);
}

TEST_F(DravoTest, UnbalancedQuoteInASessionIsAUsageError)
{
    const mvtest::ToolRun run = session({QStringLiteral("get \"STATUS100091")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("unbalanced quote in: get \"STATUS100091")));
}

TEST_F(DravoTest, HelpListsEveryCommandAndExits0)
{
    const mvtest::ToolRun run = command({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* name : {"get", "mget", "list", "put", "load", "types", "describe", "mkbox", "rmbox", "boxes",
                             "heartbeats", "watch", "event", "send", "server", "help"})
        EXPECT_TRUE(matches(run.out, QStringLiteral("^  %1\\b").arg(QLatin1String(name)))) << name;
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(DravoTest, ServerTextIsPrintedWithControlCharactersEscaped)
{
    const mvtest::ToolRun run = session({QStringLiteral("mkbox evil\x1b]0;pwned\x07 NOTIFY_MESSAGE 10"),
                                         QStringLiteral("boxes")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^evil\\\\x1b\\]0;pwned\\\\x07\\s+20004\\s+10\\s")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QChar(0x1b)));
    EXPECT_FALSE(run.out.contains(QChar(0x07)));
}

TEST_F(DravoTest, UnreachableServerFailsWithItsCode)
{
    const mvtest::ToolRun run = command({QStringLiteral("get"), kBreakerRecord}, QStringLiteral("redis://127.0.0.1:1"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("connecting to the runtime server"))) << run.err.toStdString();
}

// ---- On a Redis server the test starts ------------------------------------

class DravoRedisTest : public DravoTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error();
        m_address = QString::fromStdString(m_server.address());
        const mvtest::ToolRun load = dravo({QStringLiteral("load"), kPlant});
        ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    }

    mvtest::ToolRun dravo(const QStringList& arguments) { return command(arguments, m_address); }

    mvtest::RedisServer m_server;
    QString m_address;
};

TEST_F(DravoRedisTest, RecordsLoadedByOneRunAreReadByTheNext)
{
    const mvtest::ToolRun run = dravo({QStringLiteral("get"), kBreakerRecord});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(matches(run.out, QStringLiteral("^  fullname\\s+= \"KestrelHill.33kV.Feeder01.CB.Position\"$")));
    const mvtest::ToolRun list = dravo({QStringLiteral("list"), QStringLiteral("COMMLINK")});
    EXPECT_TRUE(matches(list.out, QStringLiteral("^4 records$"))) << list.out.toStdString();
}

TEST_F(DravoRedisTest, PutByOneRunIsSeenByAWatchInAnother)
{
    QProcess watch;
    watch.setProcessEnvironment(environment(m_address));
    watch.start(QStringLiteral(DRAVO_PATH), {QStringLiteral("--wait"), QStringLiteral("500"), QStringLiteral("watch"),
                                             QStringLiteral("kind"), QStringLiteral("RAW_CHANGE"), QStringLiteral("1")});
    ASSERT_TRUE(watch.waitForStarted(30000));
    QByteArray out;
    for (int i = 0; i < 300 && !out.contains("watching kind"); ++i) {
        watch.waitForReadyRead(100);
        out += watch.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("watching kind 8290172")) << out.toStdString();

    const mvtest::ToolRun put = dravo({QStringLiteral("put"), kBreakerRecord, QStringLiteral("quality=4")});
    ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
    ASSERT_TRUE(watch.waitForFinished(30000));
    out += watch.readAllStandardOutput();
    EXPECT_EQ(watch.exitCode(), 0) << watch.readAllStandardError().toStdString();
    EXPECT_TRUE(matches(QString::fromUtf8(out), QStringLiteral("^#1 STATUS100091 \\(STATUS, 688 bytes\\)$"))) << out.toStdString();
    EXPECT_TRUE(matches(QString::fromUtf8(out), QStringLiteral("^  quality\\s+= 4$")));
}

TEST_F(DravoRedisTest, APersistentBoxMadeByOneRunCollectsForTheNextRuns)
{
    ASSERT_EQ(dravo({QStringLiteral("mkbox"), QStringLiteral("site.notes"), QStringLiteral("NOTIFY_MESSAGE"),
                     QStringLiteral("10"), QStringLiteral("persistent")}).exitCode, 0);
    ASSERT_EQ(dravo({QStringLiteral("event"), QStringLiteral("NOTIFY_MESSAGE"), QStringLiteral("NOTIFY_MESSAGE"),
                     QStringLiteral("cmdCode=7")}).exitCode, 0);
    const mvtest::ToolRun boxes = dravo({QStringLiteral("boxes")});
    EXPECT_TRUE(matches(boxes.out, QStringLiteral("^site.notes\\s+20004\\s+10\\s+1\\s+0  yes"))) << boxes.out.toStdString();
    const mvtest::ToolRun watch = dravo({QStringLiteral("watch"), QStringLiteral("box"), QStringLiteral("site.notes"),
                                         QStringLiteral("1")});
    EXPECT_EQ(watch.exitCode, 0) << watch.err.toStdString();
    EXPECT_TRUE(matches(watch.out, QStringLiteral("^  cmdCode = 7$"))) << watch.out.toStdString();
}

TEST_F(DravoRedisTest, BoxesShowsWhatIsWrongWithADamagedBoxAndWhatItMissed)
{
    ASSERT_EQ(dravo({QStringLiteral("mkbox"), QStringLiteral("site.notes"), QStringLiteral("NOTIFY_MESSAGE"),
                     QStringLiteral("10"), QStringLiteral("persistent")}).exitCode, 0);
    ASSERT_EQ(m_server.command({"HSET", "dravo:box:site.notes", "capacity", "ten"}), "0");
    ASSERT_EQ(dravo({QStringLiteral("event"), QStringLiteral("NOTIFY_MESSAGE"), QStringLiteral("NOTIFY_MESSAGE"),
                     QStringLiteral("cmdCode=7")}).exitCode, 0);
    const mvtest::ToolRun boxes = dravo({QStringLiteral("boxes")});
    EXPECT_EQ(boxes.exitCode, 0) << boxes.err.toStdString();
    EXPECT_TRUE(matches(boxes.out, QStringLiteral("^site.notes\\s")));
    EXPECT_TRUE(matches(boxes.out, QStringLiteral("^  damaged: its capacity is not a positive number; 1 records not delivered$")))
        << boxes.out.toStdString();
    EXPECT_TRUE(matches(boxes.out, QStringLiteral("^1 boxes$")));
}

TEST_F(DravoRedisTest, ABoxThatIsNotPersistentEndsWithTheRunThatMadeIt)
{
    ASSERT_EQ(dravo({QStringLiteral("mkbox"), QStringLiteral("scratch"), QStringLiteral("20004")}).exitCode, 0);
    const mvtest::ToolRun boxes = dravo({QStringLiteral("boxes")});
    EXPECT_TRUE(matches(boxes.out, QStringLiteral("^0 boxes$"))) << boxes.out.toStdString();
    const mvtest::ToolRun misused = dravo({QStringLiteral("mkbox"), QStringLiteral("x"), QStringLiteral("20004"),
                                           QStringLiteral("10"), QStringLiteral("forever")});
    EXPECT_EQ(misused.exitCode, 2);
}

TEST_F(DravoRedisTest, SendWithoutADriverFailsWith2017AndServerShowsTheAddress)
{
    const mvtest::ToolRun send = dravo({QStringLiteral("send"), QStringLiteral("Driver3"),
                                        QStringLiteral("REMOTE_RTU_COMMAND"), QStringLiteral("pid=3"), QStringLiteral("cmd=0")});
    EXPECT_EQ(send.exitCode, 1);
    EXPECT_TRUE(send.err.contains(QStringLiteral("(error) 2017"))) << send.err.toStdString();
    const mvtest::ToolRun server = dravo({QStringLiteral("server")});
    EXPECT_EQ(server.exitCode, 0);
    EXPECT_TRUE(server.out.contains(QStringLiteral("active server: ") + m_address)) << server.out.toStdString();
}

TEST_F(DravoRedisTest, WrongPasswordFailsWithTheAuthenticationCode)
{
    mvtest::RedisServerOptions options;
    options.password = "right";
    mvtest::RedisServer guarded(options);
    ASSERT_TRUE(guarded.isRunning()) << guarded.error();
    const mvtest::ToolRun run = command({QStringLiteral("get"), kBreakerRecord},
                                        QStringLiteral("redis://wrong@127.0.0.1:%1").arg(guarded.port()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("(error) 2013"))) << run.err.toStdString();
}

TEST_F(DravoRedisTest, ServerPrintsTheAddressesWithTheirPasswordMasked)
{
    mvtest::RedisServerOptions options;
    options.password = "S3cretPass";
    mvtest::RedisServer guarded(options);
    ASSERT_TRUE(guarded.isRunning()) << guarded.error();
    const QString address = QStringLiteral("redis://default:S3cretPass@127.0.0.1:%1").arg(guarded.port());
    const mvtest::ToolRun run = command({QStringLiteral("server")}, address);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("address 1: redis://default:***@127.0.0.1:%1").arg(guarded.port())))
        << run.out.toStdString();
    EXPECT_FALSE((run.out + run.err).contains(QStringLiteral("S3cretPass"))) << run.out.toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
    // QProcess wants an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
