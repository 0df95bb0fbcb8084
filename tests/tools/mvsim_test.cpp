// mvsim_test.cpp: mvsim as operators and `make demo` run it.
//
// `mvsim --demo` must load the sample plant on the embedded server, read it
// back and end with a summary in which every check PASSED, exiting 0; a plant
// that cannot be loaded must end it with a message naming the file and a
// non-zero status; a wrong command line must print the usage to stderr and
// exit 2. The same demo against a Redis server (one the test starts) must
// pass every check too, and leave the plant in that server.
#include "redisserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

class MvsimTest : public ::testing::Test
{
protected:
    // Runs mvsim on the embedded server (unless --servers says otherwise),
    // whatever the developer's settings say.
    Outcome mvsim(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRAVO_SETTINGS"), m_dir.filePath(QStringLiteral("servers.conf")));
        env.remove(QStringLiteral("DRAVO_SERVERS"));
        env.remove(QStringLiteral("DRAVO_WAIT_SCALE"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MVSIM_PATH), arguments);
        Outcome run;
        run.finished = process.waitForStarted(30000) && process.waitForFinished(120000);
        if (!run.finished)
            process.kill();
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(MvsimTest, DemoLoadsTheSamplePlantAndPassesEveryCheck)
{
    const Outcome run = mvsim({QStringLiteral("--demo")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Plant\\s+Kestrel Valley")))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Status points\\s+2000")))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Analog points\\s+1500"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Text points\\s+500"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Records written\\s+8029"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Names resolved\\s+21 of 21"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("All \\d+ checks PASSED"))));
    EXPECT_TRUE(run.out.contains(QStringLiteral("PASSED  read 9 points in one GetDataPointN call")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("FAILED"))) << run.out.toStdString();
}

TEST_F(MvsimTest, DemoPlaysTheOperatorSessionWhileChangesStream)
{
    const Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("--rate"), QStringLiteral("400")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Operator session (the field changes 400 points a second)")));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\\[ *\\d+\\.\\d s\\] +\\d+ changes/s  field \\d+  packed \\d+  received \\d+  commands \\d+"))))
        << "no progress line: " << run.out.toStdString();
    for (const char* step : {"PASSED  start the concentrator, 4 drivers and the field",
                             "PASSED  resolve 100 point names in one request",
                             "PASSED  read 100 points in one request",
                             "PASSED  receive 500 field changes through change packets",
                             "the field leaves it alone",
                             "PASSED  release the replaced value of point",
                             "PASSED  apply the maintenance tag to point",
                             "PASSED  remove the maintenance tag from point",
                             "PASSED  control of inhibit-tagged point Millbrook.PumpHall.Pump3.SpeedSetpoint is refused",
                             "executed by Driver",
                             "PASSED  integrity poll of remote unit",
                             "PASSED  reset the statistics of point",
                             "PASSED  broadcast 3 notifications to every station",
                             "PASSED  write log lines to the daily file and the log view"})
        EXPECT_TRUE(run.out.contains(QLatin1String(step))) << step;
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Commands answered 2\\n"))));
    const QRegularExpressionMatch received = QRegularExpression(QStringLiteral("Changes received  (\\d+)")).match(run.out);
    ASSERT_TRUE(received.hasMatch());
    EXPECT_GE(received.captured(1).toInt(), 500);
    EXPECT_FALSE(run.out.contains(QStringLiteral("FAILED")));
}

TEST_F(MvsimTest, DemoRunsOnAnyPlantFile)
{
    const QString plant = writeFile(QStringLiteral("tiny.json"), R"({
      "plant": "Tiny",
      "stations": [{"id": 1, "name": "Yard"}],
      "channels": [{"id": 1, "name": "Yard-Link", "station": 1, "driver": 1}],
      "remoteUnits": [{"id": 1, "name": "Yard-RTU", "channel": 1, "address": 1}],
      "points": {"status": [{"id": 100001, "name": "Yard.CB", "rtu": 1}],
                 "analog": [{"id": 200001, "name": "Yard.P", "rtu": 1, "value": 1.5},
                            {"id": 200002, "name": "Yard.Q", "rtu": 1}]}
    })");
    const Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("--plant"), plant});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Plant\\s+Tiny"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Names resolved\\s+5 of 5")))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("FAILED")));
}

TEST_F(MvsimTest, BadPlantFileEndsWithTheReasonOnStderr)
{
    const QString plant = writeFile(QStringLiteral("bad.json"), "{\"plant\": \"x\",\n \"stations\": [ {\"id\": 1 \"name\": \"a\"} ]}");
    const Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("--plant"), plant});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(plant + QStringLiteral(": line 2 column"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("PASSED")));
}

TEST_F(MvsimTest, MissingPlantFileEndsWithTheReasonOnStderr)
{
    const QString plant = m_dir.filePath(QStringLiteral("no-such-plant.json"));
    const Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("--plant"), plant});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(plant + QStringLiteral(": cannot open the file"))) << run.err.toStdString();
}

TEST_F(MvsimTest, UnknownArgumentPrintsUsageAndExits2)
{
    const Outcome run = mvsim({QStringLiteral("--no-such-option")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no-such-option"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("--demo")));
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(MvsimTest, StrayArgumentOrNoModePrintsUsageAndExits2)
{
    Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("extra")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("unexpected argument 'extra'"))) << run.err.toStdString();
    run = mvsim({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:")));
}

TEST_F(MvsimTest, HelpPrintsUsageAndExits0)
{
    const Outcome run = mvsim({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Usage:")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("--demo")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("--plant")));
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(MvsimTest, DemoAgainstARedisServerPassesEveryCheckAndLeavesThePlantThere)
{
    mvtest::RedisServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();
    const QString address = QString::fromStdString(server.address());
    const Outcome run = mvsim({QStringLiteral("--demo"), QStringLiteral("--servers"), address});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(address)) << "the summary names the server: " << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Records written\\s+8029"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("Names resolved\\s+21 of 21"))));
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("All \\d+ checks PASSED"))));
    EXPECT_FALSE(run.out.contains(QStringLiteral("FAILED"))) << run.out.toStdString();
    // The plant stays in the server for the stations that connect next.
    EXPECT_GE(std::stoll("0" + server.command({"DBSIZE"})), 8029);
}

TEST_F(MvsimTest, AddressesArePrintedWithTheirPasswordMasked)
{
    for (const QString& mode : {QStringLiteral("--demo"), QStringLiteral("--serve")}) {
        QStringList arguments{mode};
        if (mode == QStringLiteral("--serve"))
            arguments << QStringLiteral("0");
        arguments << QStringLiteral("--servers") << QStringLiteral("redis://admin:S3cretPass@127.0.0.1:1,embedded");
        const Outcome run = mvsim(arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        const QString printed = run.out + run.err;
        EXPECT_TRUE(printed.contains(QStringLiteral("redis://admin:***@127.0.0.1:1,embedded"))) << printed.toStdString();
        EXPECT_FALSE(printed.contains(QStringLiteral("S3cretPass"))) << printed.toStdString();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // QProcess wants an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
