// conformance_test.cpp: the behaviour every middleware backend must show.
//
// Each test runs once per backend (see middlewarefixture.cpp), so the embedded
// server and the Redis one cannot drift apart. The tests are grouped as the
// middleware is: records, the point database, partial writes and their change
// events, events and boxes, packets, heartbeats, connection and listeners,
// server settings, result texts, the call recorder, many threads at once, and
// the embedded server's outage.
#include "middlewarefixture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conformance {

namespace {

// The events most tests send: a status change carrying a sequence number in
// its point id, so that order and loss show.
DravoData statusChange(int pid)
{
    DravoData record("STATUS_CHANGE");
    record.PutValue("pid", pid);
    record.PutValue("newvalue", pid % 2);
    return record;
}

DravoData analogChange(int pid)
{
    DravoData record("ANALOG_CHANGE");
    record.PutValue("pid", pid);
    record.PutValue("newvalue", pid * 0.5);
    return record;
}

int sendStatusChange(int kind, int pid, const char* domain = nullptr)
{
    return DravoPlus::SendEvent(kind, statusChange(pid), "conformance", domain);
}

std::vector<int> range(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since).count());
}

// A type with one fixed field of every kind, as a plant project would add to
// its dictionary; the product's own types have no unsigned 64-bit field.
const char* const kKindProbeType = R"({"name": "KIND_PROBE", "size": 72, "fields": [
  {"name": "i8", "kind": "int8", "offset": 0},
  {"name": "u8", "kind": "uint8", "offset": 1},
  {"name": "i16", "kind": "int16", "offset": 2},
  {"name": "u16", "kind": "uint16", "offset": 4},
  {"name": "i32", "kind": "int32", "offset": 8},
  {"name": "u32", "kind": "uint32", "offset": 12},
  {"name": "i64", "kind": "int64", "offset": 16},
  {"name": "u64", "kind": "uint64", "offset": 24},
  {"name": "f32", "kind": "float", "offset": 32},
  {"name": "f64", "kind": "double", "offset": 40},
  {"name": "txt", "kind": "text", "offset": 48, "size": 8},
  {"name": "wtxt", "kind": "utf16", "offset": 56, "size": 8},
  {"name": "raw", "kind": "bytes", "offset": 64, "size": 8}
]})";

// Puts value, reads it back through GetValue, and finds its native bytes at
// the field's offset.
template <typename T>
void expectScalarRoundTrip(DravoData& record, const char* field, T value)
{
    SCOPED_TRACE(field);
    ASSERT_EQ(record.PutValue(field, value), DRAVO_OK);
    T out{};
    EXPECT_EQ(record.GetValue(field, out), DRAVO_OK);
    EXPECT_EQ(out, value);
    const DravoFieldInfo info = fieldInfo(record.GetTypeName(), field);
    ASSERT_GE(info.offset, 0);
    ASSERT_LE(info.offset + static_cast<int>(sizeof value), record.GetBufferSize());
    EXPECT_EQ(std::memcmp(record.GetRawValue() + info.offset, &value, sizeof value), 0);
}

// The request a driver gets in the packet tests: a command with a nested
// analog output command, so that variable fields travel both ways.
DravoData aoRequest()
{
    DravoData ao("REMOTE_AO_COMMAND");
    ao.PutValue("pid", 42);
    ao.PutValue("value", 3.5);
    DravoData request("REMOTE_COMMAND2");
    request.PutValue("isUnConfirmed", std::uint8_t(1));
    request.PutValue("cmdCode", 17);
    request.PutValue("param", ao);
    request.PutValue("commid", 9);
    return request;
}

void expectAoRequest(const DravoData& request)
{
    EXPECT_STREQ(request.GetTypeName(), "REMOTE_COMMAND2");
    EXPECT_EQ(request.GetUnSignedIntValue("isUnConfirmed"), 1u);
    EXPECT_EQ(request.GetSignedIntValue("cmdCode"), 17);
    EXPECT_EQ(request.GetSignedIntValue("commid"), 9);
    DravoData ao;
    ASSERT_EQ(request.GetValue("param", ao), DRAVO_OK);
    EXPECT_STREQ(ao.GetTypeName(), "REMOTE_AO_COMMAND");
    EXPECT_EQ(ao.GetSignedIntValue("pid"), 42);
    EXPECT_EQ(ao.GetDoubleValue("value"), 3.5);
}

// The driver's answer: a failure with its reason, and 16 bytes of data
// appended behind the fixed part of CMD_RESPONSE.
const char16_t kFailMessage[] = u"valve stuck";
constexpr int kAppendedBytes = 16;

DravoData failureReply()
{
    DravoData reply("CMD_RESPONSE");
    reply.PutValue("failwhy", std::int16_t(-3));
    reply.PutValueUtf16("failMessage", kFailMessage, static_cast<int>(std::char_traits<char16_t>::length(kFailMessage)));
    reply.PutValue("addSize", std::int32_t(kAppendedBytes));
    std::string bytes = rawBytes(reply);
    for (int i = 0; i < kAppendedBytes; ++i)
        bytes.push_back(static_cast<char>(0xA0 + i));
    reply.SetRawValue(bytes.data(), static_cast<int>(bytes.size()));
    return reply;
}

void expectFailureReplyBody(const DravoData& reply)
{
    EXPECT_EQ(reply.GetShortValue("failwhy"), -3);
    EXPECT_EQ(reply.GetWStringValue("failMessage"), std::u16string(kFailMessage));
    EXPECT_EQ(reply.GetSignedIntValue("addSize"), kAppendedBytes);
    ASSERT_EQ(reply.GetBufferSize(), 520 + kAppendedBytes);
    for (int i = 0; i < kAppendedBytes; ++i)
        EXPECT_EQ(static_cast<unsigned char>(reply.GetRawValue()[520 + i]), 0xA0 + i) << "appended byte " << i;
}

// A driver thread that takes one request for its target and, if asked,
// answers it with failureReply().
struct OneShotDriver
{
    std::thread thread;
    DravoData request;
    int received = -1;
    int replied = -1;

    void start(DravoClient* client, const std::string& target, bool answer)
    {
        thread = std::thread([this, client, target, answer] {
            DravoPlus::UseClient(client);
            DravoHandle handle = 0;
            received = DravoPlus::ReceivePacket(target.c_str(), request, handle, kPatience);
            if (received == DRAVO_OK && answer)
                replied = DravoPlus::ReplyPacket(handle, failureReply());
            DravoPlus::UseClient(nullptr);
        });
    }
    ~OneShotDriver()
    {
        if (thread.joinable())
            thread.join();
    }
};

DravoData taskRecord(int pid)
{
    DravoData record("TASK_USER_DATA");
    record.PutValue("pid", pid);
    const std::u16string name = u"Operator station";
    record.PutValueUtf16("displayname", name.data(), static_cast<int>(name.size()));
    return record;
}

const DravoHeartbeatInfo* findHeartbeat(const std::vector<DravoHeartbeatInfo>& entries, const std::string& task)
{
    for (const DravoHeartbeatInfo& entry : entries) {
        if (entry.task == task)
            return &entry;
    }
    return nullptr;
}

bool hasArg(const DravoRecordedCall& call, const std::optional<std::string>& value)
{
    return std::find(call.args.begin(), call.args.end(), value) != call.args.end();
}

} // namespace

// ============================================================================
// Records
// ============================================================================

TEST_P(MiddlewareTest, EveryScalarKindReadsBackWhatWasPut)
{
    ASSERT_EQ(extendDictionary(kKindProbeType), DRAVO_OK);
    DravoData record("KIND_PROBE");
    ASSERT_TRUE(record.IsGood());
    EXPECT_EQ(record.GetBufferSize(), 72);

    expectScalarRoundTrip(record, "i8", std::numeric_limits<std::int8_t>::min());
    expectScalarRoundTrip(record, "i8", std::numeric_limits<std::int8_t>::max());
    expectScalarRoundTrip(record, "u8", std::numeric_limits<std::uint8_t>::max());
    expectScalarRoundTrip(record, "i16", std::numeric_limits<std::int16_t>::min());
    expectScalarRoundTrip(record, "i16", std::numeric_limits<std::int16_t>::max());
    expectScalarRoundTrip(record, "u16", std::numeric_limits<std::uint16_t>::max());
    expectScalarRoundTrip(record, "i32", std::numeric_limits<std::int32_t>::min());
    expectScalarRoundTrip(record, "i32", std::numeric_limits<std::int32_t>::max());
    expectScalarRoundTrip(record, "u32", std::numeric_limits<std::uint32_t>::max());
    expectScalarRoundTrip(record, "i64", std::numeric_limits<std::int64_t>::min());
    expectScalarRoundTrip(record, "i64", std::numeric_limits<std::int64_t>::max());
    expectScalarRoundTrip(record, "u64", std::numeric_limits<std::uint64_t>::max());
    expectScalarRoundTrip(record, "f32", -1234.5f);
    expectScalarRoundTrip(record, "f64", 6.02214076e23);

    // The fields did not disturb each other.
    std::int8_t i8 = 0;
    std::uint64_t u64 = 0;
    EXPECT_EQ(record.GetValue("i8", i8), DRAVO_OK);
    EXPECT_EQ(i8, std::numeric_limits<std::int8_t>::max());
    EXPECT_EQ(record.GetValue("u64", u64), DRAVO_OK);
    EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(record.GetDoubleValue("f32"), -1234.5);
}

TEST_P(MiddlewareTest, FixedTextIsZeroPaddedAndReadUpToTheZero)
{
    const DravoFieldInfo info = fieldInfo("STATUS", "fullname");
    ASSERT_EQ(info.kind, DravoKindText);
    ASSERT_GE(info.offset, 0);

    DravoData record("STATUS");
    ASSERT_EQ(record.PutValue("fullname", "Station1.Pump7.Running"), DRAVO_OK);
    std::string out;
    EXPECT_EQ(record.GetValue("fullname", out), DRAVO_OK);
    EXPECT_EQ(out, "Station1.Pump7.Running");

    // A shorter text leaves no trace of the longer one behind it.
    ASSERT_EQ(record.PutValue("fullname", std::string("P7")), DRAVO_OK);
    EXPECT_EQ(record.GetValue("fullname", out), DRAVO_OK);
    EXPECT_EQ(out, "P7");
    const char* field = record.GetRawValue() + info.offset;
    EXPECT_EQ(std::string(field, 2), "P7");
    EXPECT_EQ(std::count(field + 2, field + info.size, '\0'), info.size - 2);
}

TEST_P(MiddlewareTest, FixedUtf16TextReadsBackThroughGetWStringValue)
{
    const DravoFieldInfo info = fieldInfo("TASK_USER_DATA", "displayname");
    ASSERT_EQ(info.kind, DravoKindUtf16);
    ASSERT_GE(info.offset, 0);

    const std::u16string name = u"Leitwarte S\u00fcd \u03a9";
    DravoData record("TASK_USER_DATA");
    ASSERT_EQ(record.PutValueUtf16("displayname", name.data(), static_cast<int>(name.size())), DRAVO_OK);
    EXPECT_EQ(record.GetWStringValue("displayname"), name);
    std::u16string out;
    EXPECT_EQ(record.GetValue("displayname", out), DRAVO_OK);
    EXPECT_EQ(out, name);
    EXPECT_EQ(std::memcmp(record.GetRawValue() + info.offset, name.data(), name.size() * 2), 0);

    const std::u16string shorter = u"Ab";
    ASSERT_EQ(record.PutValueUtf16("displayname", shorter.data(), 2), DRAVO_OK);
    EXPECT_EQ(record.GetWStringValue("displayname"), shorter);
    const char* field = record.GetRawValue() + info.offset;
    EXPECT_EQ(std::count(field + 4, field + info.size, '\0'), info.size - 4);
    // The neighbouring field was not touched.
    EXPECT_TRUE(record.GetWStringValue("location").empty());
}

TEST_P(MiddlewareTest, FixedBytesFieldReadsBackItsWholeWidth)
{
    const DravoFieldInfo info = fieldInfo("TEXT", "lastvalue");
    ASSERT_EQ(info.kind, DravoKindBytes);
    ASSERT_GT(info.size, 5);

    const char body[] = {'O', 'K', '\0', '\x7f', '\xff'};
    DravoData record("TEXT");
    ASSERT_EQ(record.PutValue("lastvalue", body, 5), DRAVO_OK);
    std::string out;
    EXPECT_EQ(record.GetValue("lastvalue", out), DRAVO_OK);
    ASSERT_EQ(static_cast<int>(out.size()), info.size);
    EXPECT_EQ(out.substr(0, 5), std::string(body, 5));
    EXPECT_EQ(std::count(out.begin() + 5, out.end(), '\0'), info.size - 5);
}

TEST_P(MiddlewareTest, NotifyParamCarriesNestedRecordBytesOrText)
{
    DravoData nested("REMOTE_AO_COMMAND");
    ASSERT_EQ(nested.PutValue("pid", 42), DRAVO_OK);
    ASSERT_EQ(nested.PutValue("value", 3.25), DRAVO_OK);

    DravoData withRecord("NOTIFY_MESSAGE");
    ASSERT_EQ(withRecord.PutValue("cmdCode", 7), DRAVO_OK);
    ASSERT_EQ(withRecord.PutValue("param", nested), DRAVO_OK);
    EXPECT_EQ(withRecord.VariableFieldNames(), (std::vector<std::string>{"cmdCode", "param"}));
    DravoData got;
    ASSERT_EQ(withRecord.GetValue("param", got), DRAVO_OK);
    EXPECT_STREQ(got.GetTypeName(), "REMOTE_AO_COMMAND");
    EXPECT_EQ(got.GetSignedIntValue("pid"), 42);
    double value = 0;
    EXPECT_EQ(got.GetValue("value", value), DRAVO_OK);
    EXPECT_EQ(value, 3.25);
    EXPECT_EQ(withRecord.GetSignedIntValue("cmdCode"), 7);

    const std::string bytes("\x01\x00\x02", 3);
    DravoData withBytes("NOTIFY_MESSAGE");
    ASSERT_EQ(withBytes.PutValue("param", bytes.data(), 3), DRAVO_OK);
    std::string out;
    EXPECT_EQ(withBytes.GetValue("param", out), DRAVO_OK);
    EXPECT_EQ(out, bytes);

    DravoData withText("NOTIFY_MESSAGE");
    ASSERT_EQ(withText.PutValue("param", "pump started"), DRAVO_OK);
    EXPECT_EQ(withText.GetValue("param", out), DRAVO_OK);
    EXPECT_EQ(out, "pump started");
}

TEST_P(MiddlewareTest, DataChangePidIsPresentOnlyWhenPut)
{
    DravoData message("DATA_CHANGE_MESSAGE");
    ASSERT_EQ(message.PutValue("target", 3), DRAVO_OK);
    EXPECT_TRUE(message.HasField("target"));
    EXPECT_FALSE(message.HasField("pid"));
    EXPECT_EQ(message.GetSignedIntValue("pid"), 0);

    // The absence survives the transport form.
    DravoData travelled;
    const std::string wire = DravoPlus::SerializeRecord(message);
    ASSERT_EQ(DravoPlus::DeserializeRecord(wire.data(), wire.size(), travelled), DRAVO_OK);
    EXPECT_FALSE(travelled.HasField("pid"));

    ASSERT_EQ(message.PutValue("pid", 1234), DRAVO_OK);
    EXPECT_TRUE(message.HasField("pid"));
    EXPECT_EQ(message.GetSignedIntValue("pid"), 1234);
}

TEST_P(MiddlewareTest, IndexedValuesHoldNestedAnalogIdValues)
{
    DravoData first("ANALOG_ID_VALUE");
    first.PutValue("pid", 10);
    first.PutValue("value", 1.5);
    DravoData second("ANALOG_ID_VALUE");
    second.PutValue("pid", 11);
    second.PutValue("value", -2.5);

    DravoData sequence("REMOTE_AO_SEQUENCE_COMMAND");
    ASSERT_EQ(sequence.PutValue("cnt", 2), DRAVO_OK);
    ASSERT_EQ(sequence.PutValue("device", 5), DRAVO_OK);
    ASSERT_EQ(sequence.PutValue("values[0]", first), DRAVO_OK);
    ASSERT_EQ(sequence.PutValue("values[1]", second), DRAVO_OK);
    EXPECT_EQ(sequence.VariableFieldNames(),
              (std::vector<std::string>{"cnt", "device", "values[0]", "values[1]"}));

    DravoData got;
    ASSERT_EQ(sequence.GetValue("values[1]", got), DRAVO_OK);
    EXPECT_STREQ(got.GetTypeName(), "ANALOG_ID_VALUE");
    EXPECT_EQ(got.GetSignedIntValue("pid"), 11);
    EXPECT_EQ(got.GetDoubleValue("value"), -2.5);
    ASSERT_EQ(sequence.GetValue("values[0]", got), DRAVO_OK);
    EXPECT_EQ(got.GetSignedIntValue("pid"), 10);
    EXPECT_EQ(got.GetDoubleValue("value"), 1.5);
    EXPECT_FALSE(sequence.HasField("values[2]"));
    EXPECT_NE(sequence.GetValue("values[2]", got), DRAVO_OK);
}

TEST_P(MiddlewareTest, IntegersWidenIntoWiderAndFloatingFields)
{
    DravoData status("STATUS");
    ASSERT_EQ(status.PutValue("pid", std::int8_t(-5)), DRAVO_OK);          // into int32
    std::int32_t pid = 0;
    EXPECT_EQ(status.GetValue("pid", pid), DRAVO_OK);
    EXPECT_EQ(pid, -5);
    EXPECT_EQ(status.GetSignedIntValue("pid"), -5);
    EXPECT_EQ(status.GetShortValue("pid"), -5);

    ASSERT_EQ(status.PutValue("rtuId", std::uint8_t(200)), DRAVO_OK);       // into int16
    EXPECT_EQ(status.GetShortValue("rtuId"), 200);
    EXPECT_EQ(status.GetUnSignedIntValue("rtuId"), 200u);

    ASSERT_EQ(status.PutValue("tag", std::uint16_t(65535)), DRAVO_OK);      // into uint32
    EXPECT_EQ(status.GetUnSignedIntValue("tag"), 65535u);
    EXPECT_EQ(status.GetSignedIntValue("tag"), 65535);

    ASSERT_EQ(status.PutValue("totalOnDuration", std::int32_t(-70000)), DRAVO_OK);  // into int64
    std::int64_t duration = 0;
    EXPECT_EQ(status.GetValue("totalOnDuration", duration), DRAVO_OK);
    EXPECT_EQ(duration, -70000);
    EXPECT_EQ(status.GetSignedIntValue("totalOnDuration"), -70000);

    // A small value also goes into a narrower field that holds it.
    ASSERT_EQ(status.PutValue("lastvalue", std::int32_t(1)), DRAVO_OK);     // into int8
    std::int8_t state = 0;
    EXPECT_EQ(status.GetValue("lastvalue", state), DRAVO_OK);
    EXPECT_EQ(state, 1);

    DravoData analog("ANALOG");
    ASSERT_EQ(analog.PutValue("lastvalue", std::int32_t(-42)), DRAVO_OK);   // into double
    double value = 0;
    EXPECT_EQ(analog.GetValue("lastvalue", value), DRAVO_OK);
    EXPECT_EQ(value, -42.0);
    EXPECT_EQ(analog.GetDoubleValue("lastvalue"), -42.0);
    EXPECT_EQ(analog.GetSignedIntValue("lastvalue"), -42);
    EXPECT_EQ(analog.GetShortValue("lastvalue"), -42);

    ASSERT_EQ(analog.PutValue("lowLimit", std::int16_t(17)), DRAVO_OK);     // into float
    float limit = 0;
    EXPECT_EQ(analog.GetValue("lowLimit", limit), DRAVO_OK);
    EXPECT_EQ(limit, 17.0f);
    EXPECT_EQ(analog.GetUnSignedIntValue("lowLimit"), 17u);

    ASSERT_EQ(analog.PutValue("lastvalue", std::uint64_t(1) << 40), DRAVO_OK);
    EXPECT_EQ(analog.GetDoubleValue("lastvalue"), 1099511627776.0);
}

TEST_P(MiddlewareTest, CopiedRecordsAreIndependent)
{
    DravoData ao("REMOTE_AO_COMMAND");
    ao.PutValue("pid", 1);
    DravoData original("REMOTE_COMMAND2", "cmd");
    original.PutValue("cmdCode", 5);
    original.PutValue("param", ao);
    const std::string before = DravoPlus::SerializeRecord(original);

    DravoData copy(original);
    DravoData other("REMOTE_AO_COMMAND");
    other.PutValue("pid", 2);
    ASSERT_EQ(copy.PutValue("cmdCode", 6), DRAVO_OK);
    ASSERT_EQ(copy.PutValue("param", other), DRAVO_OK);
    copy.SetFullName("changed");
    EXPECT_EQ(DravoPlus::SerializeRecord(original), before);

    DravoData status("STATUS", "STATUS1");
    status.PutValue("pid", 1);
    DravoData assigned;
    assigned = status;
    ASSERT_EQ(assigned.PutValue("pid", 2), DRAVO_OK);
    assigned.GetRawValue()[100] = 'x';
    EXPECT_EQ(status.GetSignedIntValue("pid"), 1);
    EXPECT_EQ(status.GetRawValue()[100], '\0');
    EXPECT_EQ(assigned.GetSignedIntValue("pid"), 2);

    DravoData moved(std::move(assigned));
    EXPECT_EQ(moved.GetSignedIntValue("pid"), 2);
    EXPECT_EQ(status.GetSignedIntValue("pid"), 1);
}

TEST_P(MiddlewareTest, SerializedRecordsRoundTrip)
{
    DravoData command = aoRequest();
    command.SetFullName("cmd-1");
    const std::string wire = DravoPlus::SerializeRecord(command);
    DravoData back;
    ASSERT_EQ(DravoPlus::DeserializeRecord(wire.data(), wire.size(), back), DRAVO_OK);
    EXPECT_STREQ(back.GetDataName(), "cmd-1");
    EXPECT_EQ(back.VariableFieldNames(), command.VariableFieldNames());
    expectAoRequest(back);
    EXPECT_EQ(DravoPlus::SerializeRecord(back), wire);

    // A typed record with bytes behind its fixed part keeps them.
    DravoData status("STATUS", "STATUS7");
    status.PutValue("pid", 7);
    std::string raw = rawBytes(status) + std::string("tail", 4);
    ASSERT_EQ(status.SetRawValue(raw.data(), static_cast<int>(raw.size())), DRAVO_OK);
    const std::string statusWire = DravoPlus::SerializeRecord(status);
    ASSERT_EQ(DravoPlus::DeserializeRecord(statusWire.data(), statusWire.size(), back), DRAVO_OK);
    EXPECT_STREQ(back.GetTypeName(), "STATUS");
    EXPECT_STREQ(back.GetDataName(), "STATUS7");
    EXPECT_EQ(rawBytes(back), raw);

    // A nameless record is its bytes.
    DravoData nameless;
    ASSERT_EQ(nameless.SetRawValue("abc\0d", 5), DRAVO_OK);
    const std::string namelessWire = DravoPlus::SerializeRecord(nameless);
    ASSERT_EQ(DravoPlus::DeserializeRecord(namelessWire.data(), namelessWire.size(), back), DRAVO_OK);
    EXPECT_STREQ(back.GetTypeName(), "");
    EXPECT_EQ(rawBytes(back), std::string("abc\0d", 5));
}

TEST_P(MiddlewareTest, TruncatedSerializedRecordIsMalformed)
{
    DravoData command = aoRequest();
    command.SetFullName("cmd-2");
    DravoData status("STATUS", "STATUS8");
    status.PutValue("pid", 8);
    status.PutValue("fullname", "Station.Breaker");

    for (const DravoData* record : {&command, &status}) {
        const std::string wire = DravoPlus::SerializeRecord(*record);
        SCOPED_TRACE(record->GetTypeName());
        ASSERT_FALSE(wire.empty());
        std::vector<std::size_t> accepted;
        for (std::size_t length = 0; length < wire.size(); ++length) {
            // A buffer of exactly that length, so that reading past it shows
            // under the address sanitiser.
            std::unique_ptr<char[]> cut(new char[length]);
            std::memcpy(cut.get(), wire.data(), length);
            DravoData out;
            if (DravoPlus::DeserializeRecord(cut.get(), length, out) != DRAVO_MALFORMED)
                accepted.push_back(length);
        }
        EXPECT_TRUE(accepted.empty()) << accepted.size() << " truncations not reported as malformed, first at "
                                      << (accepted.empty() ? 0 : accepted.front()) << " of " << wire.size();
    }

    // Damaged bytes give a record or DRAVO_MALFORMED, never a crash.
    const std::string wire = DravoPlus::SerializeRecord(command);
    for (std::size_t at = 0; at < wire.size(); ++at) {
        std::string damaged = wire;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        DravoData out;
        const int rc = DravoPlus::DeserializeRecord(damaged.data(), damaged.size(), out);
        EXPECT_TRUE(rc == DRAVO_OK || rc == DRAVO_MALFORMED) << "byte " << at << ": " << rc;
    }
}

TEST_P(MiddlewareTest, TypedRecordNeverShrinksBelowItsType)
{
    DravoData status("STATUS");
    ASSERT_EQ(status.SetRawValue("\x01\x02\x03", 3), DRAVO_OK);
    ASSERT_EQ(status.GetBufferSize(), 688);
    EXPECT_EQ(std::string(status.GetRawValue(), 3), "\x01\x02\x03");
    EXPECT_EQ(std::count(status.GetRawValue() + 3, status.GetRawValue() + 688, '\0'), 685);

    DravoData cast;
    ASSERT_EQ(cast.SetMidType("STATUS", "\x07\x00\x00\x00", 4), DRAVO_OK);
    EXPECT_STREQ(cast.GetTypeName(), "STATUS");
    EXPECT_EQ(cast.GetBufferSize(), 688);
    EXPECT_EQ(cast.GetSignedIntValue("pid"), 7);
}

TEST_P(MiddlewareTest, UnknownTypeGivesRecordThatIsNotGood)
{
    EXPECT_TRUE(DravoData().IsGood());
    EXPECT_TRUE(DravoData("STATUS").IsGood());
    DravoData unknown("NO_SUCH_TYPE");
    EXPECT_FALSE(unknown.IsGood());
    EXPECT_NE(unknown.PutValue("pid", 1), DRAVO_OK);

    DravoPartialData partial("NO_SUCH_TYPE");
    EXPECT_FALSE(partial.IsGood());
    EXPECT_NE(partial.PutValue("pid", 1), DRAVO_OK);
    EXPECT_EQ(partial.FieldCount(), 0);
}

TEST_P(MiddlewareTest, BadPutsOnRecordFailAndChangeNothing)
{
    DravoData status("STATUS", "STATUS3");
    ASSERT_EQ(status.PutValue("pid", 3), DRAVO_OK);
    ASSERT_EQ(status.PutValue("fullname", "Breaker 3"), DRAVO_OK);
    const std::string raw = rawBytes(status);
    const std::string whole = DravoPlus::SerializeRecord(status);
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(rawBytes(status), raw) << what;
        EXPECT_EQ(DravoPlus::SerializeRecord(status), whole) << what;
    };

    EXPECT_EQ(status.PutValue("noSuchField", 1), DRAVO_UNKNOWN_FIELD);
    unchanged("unknown field");
    EXPECT_EQ(status.PutValue("pid", 2.5), DRAVO_WRONG_KIND);
    unchanged("double into int32");
    EXPECT_EQ(status.PutValue("pid", 2.5f), DRAVO_WRONG_KIND);
    unchanged("float into int32");
    EXPECT_EQ(status.PutValue("pid", "12"), DRAVO_WRONG_KIND);
    unchanged("text into int32");
    EXPECT_EQ(status.PutValue("lastvalue", 300), DRAVO_OUT_OF_RANGE);
    unchanged("300 into int8");
    EXPECT_EQ(status.PutValue("lastvalue", -129), DRAVO_OUT_OF_RANGE);
    unchanged("-129 into int8");
    EXPECT_EQ(status.PutValue("scanEnable", -1), DRAVO_OUT_OF_RANGE);
    unchanged("-1 into uint8");
    EXPECT_EQ(status.PutValue("tag", std::int64_t(1) << 33), DRAVO_OUT_OF_RANGE);
    unchanged("2^33 into uint32");
    EXPECT_EQ(status.PutValue("fullname", std::string(257, 'x')), DRAVO_OUT_OF_RANGE);
    unchanged("text longer than the field");
    EXPECT_NE(status.PutValue("fullname", 5), DRAVO_OK);
    unchanged("int into text");
    const std::u16string wide = u"x";
    EXPECT_NE(status.PutValueUtf16("fullname", wide.data(), 1), DRAVO_OK);
    unchanged("UTF-16 into Latin-1 text");
    EXPECT_NE(status.PutValue("pid", "\x01\x02\x03\x04", 4), DRAVO_OK);
    unchanged("bytes into int32");

    DravoData user("TASK_USER_DATA");
    const std::string userRaw = rawBytes(user);
    const std::u16string tooLong(65, u'w');
    EXPECT_EQ(user.PutValueUtf16("displayname", tooLong.data(), 65), DRAVO_OUT_OF_RANGE);
    EXPECT_EQ(rawBytes(user), userRaw);

    DravoData text("TEXT");
    const std::string textRaw = rawBytes(text);
    const std::string body(14801, 'b');
    EXPECT_EQ(text.PutValue("lastvalue", body.data(), static_cast<int>(body.size())), DRAVO_OUT_OF_RANGE);
    EXPECT_EQ(rawBytes(text), textRaw);

    DravoData message("DATA_CHANGE_MESSAGE");
    EXPECT_EQ(message.PutValue("pid", 1.5), DRAVO_WRONG_KIND);
    EXPECT_EQ(message.PutValue("noSuchField", 1), DRAVO_UNKNOWN_FIELD);
    EXPECT_FALSE(message.HasField("pid"));
    EXPECT_TRUE(message.VariableFieldNames().empty());
}

TEST_P(MiddlewareTest, BadPutsOnPartialFailAndChangeNothing)
{
    DravoPartialData partial("STATUS", "STATUS4");
    ASSERT_TRUE(partial.IsGood());
    ASSERT_EQ(partial.PutValue("pid", 4), DRAVO_OK);
    auto snapshot = [&] {
        std::string all;
        for (const DravoPartialData::Field& f : partial.fields())
            all += f.name + '\x1f' + std::to_string(f.kind) + '\x1f' + f.bytes + '\x1e';
        return all;
    };
    const std::string before = snapshot();

    EXPECT_EQ(partial.PutValue("noSuchField", 1), DRAVO_UNKNOWN_FIELD);
    EXPECT_EQ(partial.PutValue("quality", 2.5), DRAVO_WRONG_KIND);
    EXPECT_EQ(partial.PutValue("quality", "12"), DRAVO_WRONG_KIND);
    EXPECT_EQ(partial.PutValue("lastvalue", 300), DRAVO_OUT_OF_RANGE);
    EXPECT_EQ(partial.PutValue("fullname", std::string(257, 'x')), DRAVO_OUT_OF_RANGE);
    EXPECT_EQ(partial.PutValue("pid", 2.5), DRAVO_WRONG_KIND);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(partial.FieldCount(), 1);

    // Putting a field again replaces its value.
    ASSERT_EQ(partial.PutValue("pid", 9), DRAVO_OK);
    ASSERT_EQ(partial.FieldCount(), 1);
    std::int32_t nine = 9;
    EXPECT_EQ(partial.fields()[0].bytes, std::string(reinterpret_cast<const char*>(&nine), 4));

    // Only fixed fields can be written partially.
    DravoPartialData message("DATA_CHANGE_MESSAGE");
    EXPECT_NE(message.PutValue("pid", 1), DRAVO_OK);
    EXPECT_EQ(message.FieldCount(), 0);
}

TEST_P(MiddlewareTest, PartialAppliesByFieldNameAndAllOrNothing)
{
    DravoData status("STATUS");
    status.PutValue("pid", 5);
    DravoPartialData partial("STATUS");
    partial.PutValue("quality", 3);
    partial.PutValue("lastvalue", 1);
    ASSERT_EQ(partial.ApplyTo(status), DRAVO_OK);
    EXPECT_EQ(status.GetSignedIntValue("pid"), 5);
    EXPECT_EQ(status.GetSignedIntValue("quality"), 3);
    EXPECT_EQ(status.GetSignedIntValue("lastvalue"), 1);

    // An analog partial with a field a status record lacks changes nothing.
    const std::string before = rawBytes(status);
    DravoPartialData foreign("ANALOG");
    ASSERT_EQ(foreign.PutValue("quality", 7), DRAVO_OK);
    ASSERT_EQ(foreign.PutValue("unit", "kV"), DRAVO_OK);
    EXPECT_NE(foreign.ApplyTo(status), DRAVO_OK);
    EXPECT_EQ(rawBytes(status), before);
}

// ============================================================================
// Point database
// ============================================================================

TEST_P(MiddlewareTest, GetDataPointFindsStoredRecordAndReportsAbsentOne)
{
    DravoData analog("ANALOG");
    analog.PutValue("pid", 11);
    analog.PutValue("lastvalue", 230.5);
    analog.PutValue("fullname", "Station1.Feeder.Voltage");
    const std::string name = storeRecord("ANALOG", analog);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_STREQ(out.GetTypeName(), "ANALOG");
    EXPECT_EQ(out.GetDataName(), name);
    EXPECT_EQ(rawBytes(out), rawBytes(analog));

    const std::string absent = uniqueName("Absent");
    EXPECT_EQ(DravoPlus::GetDataPoint(absent.c_str(), out, nullptr, nullptr), DRAVO_NOT_FOUND);
    EXPECT_EQ(DravoPlus::GetDataPoint(absent.c_str(), out, nullptr, nullptr), 2001);
}

TEST_P(MiddlewareTest, DeleteDataPointRemovesRecord)
{
    DravoData status("STATUS");
    status.PutValue("pid", 12);
    const std::string name = storeRecord("STATUS", status);
    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);

    EXPECT_EQ(DravoPlus::DeleteDataPoint(name.c_str(), nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_NOT_FOUND);
}

TEST_P(MiddlewareTest, GetDataPointNKeepsRequestOrderAndLeavesMissingOut)
{
    DravoData first("STATUS");
    first.PutValue("pid", 1);
    DravoData second("ANALOG");
    second.PutValue("pid", 2);
    const std::string a = storeRecord("First", first);
    const std::string b = storeRecord("Second", second);
    const std::string missing = uniqueName("Missing");

    DravoDataList list;
    ASSERT_EQ(DravoPlus::GetDataPointN({b, missing, a, missing}, list, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].GetDataName(), b);
    EXPECT_STREQ(list[0].GetTypeName(), "ANALOG");
    EXPECT_EQ(list[0].GetSignedIntValue("pid"), 2);
    EXPECT_EQ(list[1].GetDataName(), a);
    EXPECT_STREQ(list[1].GetTypeName(), "STATUS");
    EXPECT_EQ(list[1].GetSignedIntValue("pid"), 1);

    DravoDataList none;
    EXPECT_EQ(DravoPlus::GetDataPointN({missing}, none, nullptr, nullptr), DRAVO_OK);
    EXPECT_TRUE(none.isEmpty());
    DravoPlus::DestoryDravoDataList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_P(MiddlewareTest, GetDataPointByTypeNameReturnsEveryRecordOfType)
{
    std::vector<std::string> mine;
    for (int i = 0; i < 3; ++i) {
        DravoData station("STATION");
        station.PutValue("pid", 100 + i);
        mine.push_back(storeRecord("STATION", station));
    }
    DravoData other("COMMLINK");
    storeRecord("COMMLINK", other);

    DravoDataList list;
    ASSERT_EQ(DravoPlus::GetDataPointByTypeName("STATION", list, nullptr, nullptr), DRAVO_OK);
    std::vector<std::string> names;
    for (const DravoData& record : list) {
        EXPECT_STREQ(record.GetTypeName(), "STATION") << record.GetDataName();
        names.push_back(record.GetDataName());
    }
    for (const std::string& name : mine)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "records come in data-name order";
}

namespace {

// The data names of the records of a type, as the server lists them.
std::vector<std::string> namesOfType(const char* type)
{
    DravoDataList list;
    EXPECT_EQ(DravoPlus::GetDataPointByTypeName(type, list, nullptr, nullptr), DRAVO_OK);
    std::vector<std::string> names;
    for (const DravoData& record : list)
        names.push_back(record.GetDataName());
    return names;
}

long countOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::count(names.begin(), names.end(), name);
}

} // namespace

TEST_P(MiddlewareTest, RecordStoredAgainAsAnotherTypeMovesToThatTypesList)
{
    DravoData status("STATUS");
    status.PutValue("pid", 31);
    const std::string name = storeRecord("Retyped", status);
    ASSERT_EQ(countOf(namesOfType("STATUS"), name), 1);

    DravoData analog("ANALOG", name.c_str());
    analog.PutValue("pid", 32);
    ASSERT_EQ(DravoPlus::PutDataPoints({analog}, nullptr, nullptr), DRAVO_OK);

    EXPECT_EQ(countOf(namesOfType("STATUS"), name), 0);
    EXPECT_EQ(countOf(namesOfType("ANALOG"), name), 1);
    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_STREQ(out.GetTypeName(), "ANALOG");
    EXPECT_EQ(out.GetSignedIntValue("pid"), 32);
}

TEST_P(MiddlewareTest, NameGivenTwiceInOneBatchKeepsItsLastRecordListedOnce)
{
    const std::string name = recordName("Twice");
    DravoData first("STATUS", name.c_str());
    first.PutValue("pid", 41);
    DravoData last("ANALOG", name.c_str());
    last.PutValue("pid", 42);
    ASSERT_EQ(DravoPlus::PutDataPoints({first, last}, nullptr, nullptr), DRAVO_OK);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_STREQ(out.GetTypeName(), "ANALOG");
    EXPECT_EQ(out.GetSignedIntValue("pid"), 42);
    EXPECT_EQ(countOf(namesOfType("STATUS"), name), 0);
    EXPECT_EQ(countOf(namesOfType("ANALOG"), name), 1);
}

// A plant is loaded in one batch: thousands of records, of several types,
// stored whole and each in its type's list.
TEST_P(MiddlewareTest, BatchOfThousandsOfRecordsIsStoredWholeAndListedByType)
{
    constexpr int kRecords = 2500;
    std::vector<DravoData> batch;
    std::vector<std::string> names;
    for (int i = 0; i < kRecords; ++i) {
        names.push_back(recordName("Bulk"));
        DravoData record(i % 2 ? "ANALOG" : "STATUS", names.back().c_str());
        record.PutValue("pid", 50000 + i);
        batch.push_back(record);
    }
    ASSERT_EQ(DravoPlus::PutDataPoints(batch, nullptr, nullptr), DRAVO_OK);

    DravoDataList read;
    ASSERT_EQ(DravoPlus::GetDataPointN(names, read, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(read.size(), kRecords);
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_EQ(read[i].GetDataName(), names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(read[i].GetSignedIntValue("pid"), 50000 + i);
    }
    const std::vector<std::string> status = namesOfType("STATUS");
    const std::vector<std::string> analog = namesOfType("ANALOG");
    for (int i = 0; i < kRecords; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        ASSERT_EQ(countOf(i % 2 ? analog : status, name), 1) << name;
        ASSERT_EQ(countOf(i % 2 ? status : analog, name), 0) << name;
    }
}

TEST_P(MiddlewareTest, PartialPutWritesOnlyTheFieldsPut)
{
    const DravoFieldInfo value = fieldInfo("ANALOG", "lastvalue");
    const DravoFieldInfo quality = fieldInfo("ANALOG", "quality");
    ASSERT_GE(value.offset, 0);
    ASSERT_GE(quality.offset, 0);

    // Every byte of the stored record is recognisable.
    std::string pattern(768, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 7 + 1);
    DravoData analog("ANALOG");
    ASSERT_EQ(analog.SetRawValue(pattern.data(), static_cast<int>(pattern.size())), DRAVO_OK);
    const std::string name = storeRecord("ANALOG", analog);

    DravoPartialData partial("ANALOG");
    ASSERT_EQ(partial.PutValue("lastvalue", 12.5), DRAVO_OK);
    ASSERT_EQ(partial.PutValue("quality", 3), DRAVO_OK);
    ASSERT_EQ(DravoPlus::PutPartialDataPoint(name.c_str(), partial, nullptr, nullptr), DRAVO_OK);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(out.GetDoubleValue("lastvalue"), 12.5);
    EXPECT_EQ(out.GetSignedIntValue("quality"), 3);
    const std::string raw = rawBytes(out);
    ASSERT_EQ(raw.size(), pattern.size());
    int changedElsewhere = 0;
    for (int i = 0; i < static_cast<int>(raw.size()); ++i) {
        const bool inValue = i >= value.offset && i < value.offset + value.size;
        const bool inQuality = i >= quality.offset && i < quality.offset + quality.size;
        if (!inValue && !inQuality && raw[static_cast<std::size_t>(i)] != pattern[static_cast<std::size_t>(i)])
            ++changedElsewhere;
    }
    EXPECT_EQ(changedElsewhere, 0);
}

TEST_P(MiddlewareTest, PartialPutWithNullNameUsesPartialsDataName)
{
    DravoData status("STATUS");
    status.PutValue("pid", 21);
    const std::string name = storeRecord("STATUS", status);

    DravoPartialData partial("STATUS", name.c_str());
    ASSERT_EQ(partial.PutValue("quality", 64), DRAVO_OK);
    ASSERT_EQ(DravoPlus::PutPartialDataPoint(nullptr, partial, nullptr, nullptr), DRAVO_OK);
    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(out.GetSignedIntValue("quality"), 64);
    EXPECT_EQ(out.GetSignedIntValue("pid"), 21);
}

TEST_P(MiddlewareTest, PartialPutOfMissingRecordIsNotFoundAndCreatesNothing)
{
    const std::string missing = recordName("Missing");
    DravoPartialData partial("STATUS", missing.c_str());
    partial.PutValue("quality", 1);
    EXPECT_EQ(DravoPlus::PutPartialDataPoint(nullptr, partial, nullptr, nullptr), DRAVO_NOT_FOUND);
    DravoData out;
    EXPECT_EQ(DravoPlus::GetDataPoint(missing.c_str(), out, nullptr, nullptr), DRAVO_NOT_FOUND);
}

TEST_P(MiddlewareTest, PartialWithFieldStoredTypeLacksWritesNothing)
{
    DravoData status("STATUS");
    status.PutValue("pid", 22);
    const std::string name = storeRecord("STATUS", status);

    DravoPartialData partial("ANALOG");
    ASSERT_EQ(partial.PutValue("quality", 5), DRAVO_OK);
    ASSERT_EQ(partial.PutValue("unit", "kV"), DRAVO_OK);   // STATUS has no unit
    EXPECT_NE(DravoPlus::PutPartialDataPoint(name.c_str(), partial, nullptr, nullptr), DRAVO_OK);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(rawBytes(out), rawBytes(status));
}

TEST_P(MiddlewareTest, PartialBatchWithMissingRecordWritesNothing)
{
    DravoData analog("ANALOG");
    analog.PutValue("pid", 23);
    const std::string name = storeRecord("ANALOG", analog);
    const std::string missing = recordName("Missing");

    DravoPartialData good("ANALOG", name.c_str());
    good.PutValue("lastvalue", 99.0);
    DravoPartialData bad("ANALOG", missing.c_str());
    bad.PutValue("lastvalue", 1.0);
    EXPECT_EQ(DravoPlus::PutPartialDataPoints({good, bad}, nullptr, nullptr), DRAVO_NOT_FOUND);
    EXPECT_EQ(DravoPlus::PutPartialDataPointsWithNoPublish({good, bad}, nullptr, nullptr), DRAVO_NOT_FOUND);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(rawBytes(out), rawBytes(analog));
    EXPECT_EQ(DravoPlus::GetDataPoint(missing.c_str(), out, nullptr, nullptr), DRAVO_NOT_FOUND);
}

TEST_P(MiddlewareTest, PartialBatchWithUnknownFieldWritesNothing)
{
    DravoData analog("ANALOG");
    analog.PutValue("pid", 24);
    DravoData status("STATUS");
    status.PutValue("pid", 25);
    const std::string analogName = storeRecord("ANALOG", analog);
    const std::string statusName = storeRecord("STATUS", status);

    DravoPartialData good("ANALOG", analogName.c_str());
    good.PutValue("lastvalue", 99.0);
    DravoPartialData bad("ANALOG", statusName.c_str());   // an analog field into a status record
    bad.PutValue("unit", "kV");
    EXPECT_NE(DravoPlus::PutPartialDataPoints({good, bad}, nullptr, nullptr), DRAVO_OK);
    EXPECT_NE(DravoPlus::PutPartialDataPointsWithNoPublish({good, bad}, nullptr, nullptr), DRAVO_OK);

    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(analogName.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(rawBytes(out), rawBytes(analog));
    ASSERT_EQ(DravoPlus::GetDataPoint(statusName.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(rawBytes(out), rawBytes(status));
}

TEST_P(MiddlewareTest, PublishingPartialPutsSendWholeRecordsInBatchOrder)
{
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("RawChanges"), DRAVO_EVENT_RAW_CHANGE, 100, port), DRAVO_OK);
    DravoData analog("ANALOG");
    analog.PutValue("pid", 31);
    analog.PutValue("fullname", "Station1.Tank.Level");
    DravoData status("STATUS");
    status.PutValue("pid", 32);
    const std::string a = storeRecord("Analog", analog);
    const std::string s = storeRecord("Status", status);

    DravoPartialData level("ANALOG", a.c_str());
    level.PutValue("lastvalue", 1.5);
    DravoPartialData state("STATUS", s.c_str());
    state.PutValue("lastvalue", 1);
    DravoPartialData quality("ANALOG", a.c_str());
    quality.PutValue("quality", 4);
    ASSERT_EQ(DravoPlus::PutPartialDataPoints({level, state, quality}, nullptr, nullptr), DRAVO_OK);

    const std::vector<DravoData> changes = receiveRecords(port, 3, nullptr, nullptr, namedAmong({a, s}));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].GetDataName(), a);
    EXPECT_STREQ(changes[0].GetTypeName(), "ANALOG");
    EXPECT_EQ(changes[0].GetBufferSize(), 768);
    EXPECT_EQ(changes[0].GetDoubleValue("lastvalue"), 1.5);
    std::string fullname;
    EXPECT_EQ(changes[0].GetValue("fullname", fullname), DRAVO_OK);
    EXPECT_EQ(fullname, "Station1.Tank.Level");          // the whole record, not the partial
    EXPECT_EQ(changes[1].GetDataName(), s);
    EXPECT_STREQ(changes[1].GetTypeName(), "STATUS");
    EXPECT_EQ(changes[1].GetSignedIntValue("lastvalue"), 1);
    EXPECT_EQ(changes[1].GetSignedIntValue("pid"), 32);
    EXPECT_EQ(changes[2].GetDataName(), a);
    EXPECT_EQ(changes[2].GetDoubleValue("lastvalue"), 1.5);
    EXPECT_EQ(changes[2].GetSignedIntValue("quality"), 4);

    // The single form publishes too.
    DravoPartialData more("ANALOG", a.c_str());
    more.PutValue("lastvalue", 2.5);
    ASSERT_EQ(DravoPlus::PutPartialDataPoint(nullptr, more, nullptr, nullptr), DRAVO_OK);
    const std::vector<DravoData> single = receiveRecords(port, 1, nullptr, nullptr, namedAmong({a, s}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].GetDoubleValue("lastvalue"), 2.5);
    EXPECT_EQ(single[0].GetSignedIntValue("quality"), 4);

    const std::vector<DravoData> rest = drainRecords(port);
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(), namedAmong({a, s})), 0);
}

// Three successive writes of an analog point's level: step, twice step and
// three times step.
void writeThreeLevels(const std::string& name, double step)
{
    for (int n = 1; n <= 3; ++n) {
        DravoPartialData level("ANALOG", name.c_str());
        level.PutValue("lastvalue", n * step);
        ASSERT_EQ(DravoPlus::PutPartialDataPoint(nullptr, level, nullptr, nullptr), DRAVO_OK);
    }
}

// Successive writes of one point: each waiting change keeps the value of its
// own write, and a record read before them keeps what was read, whatever the
// server does with the stored record in between.
TEST_P(MiddlewareTest, EachChangeAndEachReadKeepTheValueOfItsOwnMoment)
{
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Moments"), DRAVO_EVENT_RAW_CHANGE, 100, port), DRAVO_OK);
    DravoData analog("ANALOG");
    analog.PutValue("pid", 41);
    const std::string a = storeRecord("Moments", analog);
    DravoData before;
    ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), before, nullptr, nullptr), DRAVO_OK);
    const std::string beforeBytes = rawBytes(before);

    ASSERT_NO_FATAL_FAILURE(writeThreeLevels(a, 10.0));
    DravoData middle;
    ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), middle, nullptr, nullptr), DRAVO_OK);
    DravoPartialData last("ANALOG", a.c_str());
    last.PutValue("lastvalue", 40.0);
    ASSERT_EQ(DravoPlus::PutPartialDataPoint(nullptr, last, nullptr, nullptr), DRAVO_OK);

    const std::vector<DravoData> changes = receiveRecords(port, 4, nullptr, nullptr, namedAmong({a}));
    ASSERT_EQ(changes.size(), 4u);
    for (int step = 1; step <= 4; ++step)
        EXPECT_EQ(changes[static_cast<std::size_t>(step - 1)].GetDoubleValue("lastvalue"), step * 10.0);
    EXPECT_EQ(rawBytes(before), beforeBytes);
    EXPECT_EQ(middle.GetDoubleValue("lastvalue"), 30.0);
    DravoData now;
    ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), now, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(now.GetDoubleValue("lastvalue"), 40.0);
    EXPECT_EQ(now.GetSignedIntValue("pid"), 41);
}

// A write that changes only a point's value copies it into the stored
// record, which stays where the plant's load put it: a burst leaves no
// stored record on the pages it took.
TEST_P(MiddlewareTest, AWriteLeavesTheStoredRecordWhereItIs)
{
    if (!isEmbedded())
        GTEST_SKIP() << "a Redis server keeps the records outside this process";
    DravoData analog("ANALOG");
    analog.PutValue("pid", 42);
    const std::string a = storeRecord("InPlace", analog);
    const char* where = nullptr;
    {
        DravoData read;
        ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), read, nullptr, nullptr), DRAVO_OK);
        where = std::as_const(read).GetRawValue();
    }
    ASSERT_NO_FATAL_FAILURE(writeThreeLevels(a, 1.5));
    DravoData now;
    ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), now, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(std::as_const(now).GetRawValue(), where);
    EXPECT_EQ(now.GetDoubleValue("lastvalue"), 4.5);
    EXPECT_EQ(now.GetSignedIntValue("pid"), 42);
}

TEST_P(MiddlewareTest, PartialPutsWithNoPublishPublishNothing)
{
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("RawChanges"), DRAVO_EVENT_RAW_CHANGE, 100, port), DRAVO_OK);
    DravoData analog("ANALOG");
    const std::string a = storeRecord("Analog", analog);

    DravoPartialData level("ANALOG", a.c_str());
    level.PutValue("lastvalue", 7.5);
    ASSERT_EQ(DravoPlus::PutPartialDataPointsWithNoPublish({level, level}, nullptr, nullptr), DRAVO_OK);
    DravoData out;
    ASSERT_EQ(DravoPlus::GetDataPoint(a.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(out.GetDoubleValue("lastvalue"), 7.5);

    const std::vector<DravoData> rest = drainRecords(port);
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(), namedAmong({a})), 0);
}

TEST_P(MiddlewareTest, ChangeEventIsQueuedBeforeNewValueIsVisible)
{
    constexpr int kWrites = 1000;
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("RawChanges"), DRAVO_EVENT_RAW_CHANGE, kWrites * 2 + 100, port), DRAVO_OK);
    const std::string name = storeRecord("Analog", DravoData("ANALOG"));

    std::atomic<bool> finished{false};
    std::atomic<int> writeErrors{0};
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            DravoPartialData partial("ANALOG");
            partial.PutValue("quality", i);
            if (DravoPlus::PutPartialDataPoint(name.c_str(), partial, nullptr, nullptr) != DRAVO_OK)
                ++writeErrors;
        }
        finished = true;
    });

    std::vector<int> published;
    int newestPublished = 0;
    // Takes what is queued right now, without waiting; false when nothing is.
    auto takeQueued = [&] {
        DravoDataList list;
        if (DravoPlus::ReceiveEventN(port, list, nullptr, 10000, 0, nullptr, nullptr) != DRAVO_OK)
            return false;
        for (const DravoData& record : list) {
            if (record.GetDataName() != name)
                continue;
            published.push_back(record.GetSignedIntValue("quality"));
            newestPublished = std::max(newestPublished, published.back());
        }
        return true;
    };

    int violations = 0;
    int readErrors = 0;
    for (;;) {
        const bool last = finished.load();
        DravoData now;
        if (DravoPlus::GetDataPoint(name.c_str(), now, nullptr, nullptr) != DRAVO_OK) {
            ++readErrors;
        } else {
            const int seen = now.GetSignedIntValue("quality");
            while (newestPublished < seen) {
                if (!takeQueued()) {
                    ++violations;   // the value is visible, its change event is not queued
                    break;
                }
            }
        }
        if (last)
            break;
    }
    writer.join();
    while (takeQueued()) {
    }

    EXPECT_EQ(writeErrors.load(), 0);
    EXPECT_EQ(readErrors, 0);
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(published, range(1, kWrites));
}

// ============================================================================
// Events and event boxes
// ============================================================================

TEST_P(MiddlewareTest, EveryBoxOfKindGetsEveryEventInOrder)
{
    const int kind = uniqueKind();
    unsigned int ports[3] = {0, 0, 0};
    for (unsigned int& port : ports)
        ASSERT_EQ(openBox(boxName("FanOut"), kind, 100, port), DRAVO_OK);
    for (int pid = 1; pid <= 10; ++pid)
        ASSERT_EQ(sendStatusChange(kind, pid), DRAVO_OK);

    for (unsigned int port : ports) {
        const std::vector<DravoData> events = receiveRecords(port, 10);
        EXPECT_EQ(pidsOf(events), range(1, 10));
        for (const DravoData& event : events)
            EXPECT_STREQ(event.GetTypeName(), "STATUS_CHANGE");
        EXPECT_TRUE(drainRecords(port).empty());
    }
}

TEST_P(MiddlewareTest, DomainBoxGetsItsDomainAndUnscopedEventsOnly)
{
    const int kind = uniqueKind();
    unsigned int portA = 0;
    unsigned int portB = 0;
    ASSERT_EQ(openBox(boxName("DomainA"), kind, 100, portA, "A"), DRAVO_OK);
    ASSERT_EQ(openBox(boxName("DomainB"), kind, 100, portB, "B"), DRAVO_OK);

    ASSERT_EQ(sendStatusChange(kind, 1, "A"), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 2, nullptr), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 3, "B"), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 4, ""), DRAVO_OK);

    EXPECT_EQ(pidsOf(receiveRecords(portA, 3, nullptr, "A")), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(pidsOf(receiveRecords(portB, 3, nullptr, "B")), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(drainRecords(portA, "A").empty());
    EXPECT_TRUE(drainRecords(portB, "B").empty());
}

TEST_P(MiddlewareTest, OverflowKeepsNewestAndReportsDropped)
{
    RecordingListener listener;
    const int kind = uniqueKind();
    const std::string box = boxName("Small");
    unsigned int port = 0;
    ASSERT_EQ(openBox(box, kind, 5, port), DRAVO_OK);
    for (int pid = 1; pid <= 8; ++pid)
        ASSERT_EQ(sendStatusChange(kind, pid), DRAVO_OK);

    DravoEventBoxInfo info;
    ASSERT_EQ(DravoPlus::GetEventBoxInfo(box.c_str(), info, nullptr), DRAVO_OK);
    EXPECT_EQ(info.name, box);
    EXPECT_EQ(info.kind, kind);
    EXPECT_EQ(info.capacity, 5);
    EXPECT_EQ(info.queued, 5);
    EXPECT_EQ(info.dropped, 3u);

    EXPECT_EQ(pidsOf(receiveRecords(port, 5)), range(4, 8));
    EXPECT_TRUE(drainRecords(port).empty());
    EXPECT_TRUE(waitUntil([&] { return listener.droppedFor(box) >= 3; }))
        << "overflow notifications counted " << listener.droppedFor(box) << " dropped records";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.droppedFor(box), 3);
}

TEST_P(MiddlewareTest, ReceiveTimesOutAfterTheScaledWait)
{
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Quiet"), uniqueKind(), 10, port), DRAVO_OK);

    // 5 s at the suite's scale is 50 ms.
    const auto start = std::chrono::steady_clock::now();
    DravoDataList list;
    EXPECT_EQ(DravoPlus::ReceiveEventN(port, list, nullptr, 10, 5, nullptr, nullptr), DRAVO_TIMEOUT);
    const long waited = elapsedMs(start);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_GE(waited, 45) << "returned early";
    EXPECT_LE(waited, 3000) << "returned far too late";

    const auto start2 = std::chrono::steady_clock::now();
    EXPECT_EQ(DravoPlus::ReceiveUndefinedEventN(port, list, 10, 5, nullptr, nullptr), DRAVO_TIMEOUT);
    const long waited2 = elapsedMs(start2);
    EXPECT_GE(waited2, 45) << "returned early";
    EXPECT_LE(waited2, 3000) << "returned far too late";
}

TEST_P(MiddlewareTest, TypeFilterDropsOtherTypes)
{
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Filtered"), kind, 100, port), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendEvent(kind, statusChange(1), "conformance", nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendEvent(kind, analogChange(2), "conformance", nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendEvent(kind, statusChange(3), "conformance", nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendEvent(kind, analogChange(4), "conformance", nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendEvent(kind, statusChange(5), "conformance", nullptr), DRAVO_OK);

    const std::vector<DravoData> events = receiveRecords(port, 3, "STATUS_CHANGE");
    EXPECT_EQ(pidsOf(events), (std::vector<int>{1, 3, 5}));
    for (const DravoData& event : events)
        EXPECT_STREQ(event.GetTypeName(), "STATUS_CHANGE");
    EXPECT_TRUE(drainRecords(port).empty()) << "the analog changes were taken and dropped";
}

// Text point records are mostly zero padding; however a box keeps them while
// they wait, each must arrive exactly as it was sent.
TEST_P(MiddlewareTest, TextRecordsArriveByteForByteWhateverTheirPadding)
{
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Texts"), kind, 100, port), DRAVO_OK);
    const DravoFieldInfo value = fieldInfo("TEXT", "lastvalue");
    ASSERT_GT(value.size, 0);

    std::vector<DravoData> sent;
    DravoData shortText("TEXT", "TX.SHORT");
    shortText.PutValue("pid", 1);
    ASSERT_EQ(shortText.PutValue("lastvalue", "open", 4), DRAVO_OK);
    sent.push_back(shortText);
    DravoData fullText("TEXT", "TX.FULL");
    fullText.PutValue("pid", 2);
    const std::string filled(static_cast<std::size_t>(value.size), 'x');
    ASSERT_EQ(fullText.PutValue("lastvalue", filled.data(), value.size), DRAVO_OK);
    sent.push_back(fullText);
    DravoData lastByte("TEXT", "TX.LAST");
    lastByte.PutValue("pid", 3);
    lastByte.GetRawValue()[lastByte.GetBufferSize() - 1] = '\x7f';
    sent.push_back(lastByte);
    DravoData halfway("TEXT", "TX.HALF");
    halfway.PutValue("pid", 4);
    halfway.GetRawValue()[lastByte.GetBufferSize() / 2] = '\x01';
    sent.push_back(halfway);
    sent.push_back(DravoData("TEXT", "TX.ZERO"));
    DravoData appended("TEXT", "TX.APPENDED");
    std::string longer(static_cast<std::size_t>(appended.GetBufferSize()) + 64, '\0');
    longer[0] = '\x05';
    ASSERT_EQ(appended.SetRawValue(longer.data(), static_cast<int>(longer.size())), DRAVO_OK);
    sent.push_back(appended);
    for (const DravoData& record : sent)
        ASSERT_EQ(DravoPlus::SendEvent(kind, record, "conformance", nullptr), DRAVO_OK);

    const std::vector<DravoData> arrived = receiveRecords(port, static_cast<int>(sent.size()), "TEXT");
    ASSERT_EQ(arrived.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].GetDataName());
        EXPECT_STREQ(arrived[i].GetTypeName(), "TEXT");
        EXPECT_STREQ(arrived[i].GetDataName(), sent[i].GetDataName());
        EXPECT_EQ(arrived[i].GetBufferSize(), sent[i].GetBufferSize());
        EXPECT_EQ(rawBytes(arrived[i]), rawBytes(sent[i]));
    }
    std::string text;
    ASSERT_EQ(arrived[0].GetValue("lastvalue", text), DRAVO_OK);
    EXPECT_EQ(text.substr(0, 4), "open");
}

// A burst's backlog of text changes waiting in a box inside the process costs
// what the changes carry, not the padding of every record: 2,000 waiting text
// records would be 30 MB whole.
TEST_P(MiddlewareTest, WaitingTextRecordsCostTheirContentNotTheirPadding)
{
    if (!isEmbedded())
        GTEST_SKIP() << "a Redis server keeps its boxes outside this process";
    constexpr int kWaiting = 2000;
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Backlog"), kind, kWaiting, port), DRAVO_OK);
    const auto heapInUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return static_cast<long>(heap.uordblks + heap.hblkhd + DravoPlus::LargeRecordMemory().inUse);
    };
    const long before = heapInUse();
    for (int pid = 1; pid <= kWaiting; ++pid) {
        DravoData record("TEXT", ("TX.BACKLOG." + std::to_string(pid)).c_str());
        record.PutValue("pid", pid);
        const std::string text = "burst text " + std::to_string(pid);
        ASSERT_EQ(record.PutValue("lastvalue", text.data(), static_cast<int>(text.size())), DRAVO_OK);
        ASSERT_EQ(DravoPlus::SendEvent(kind, record, "conformance", nullptr), DRAVO_OK);
    }
    const long grown = heapInUse() - before;
    EXPECT_LT(grown, 2L * 1024 * 1024) << "the waiting records kept their padding";

    const std::vector<DravoData> arrived = receiveRecords(port, kWaiting, "TEXT");
    ASSERT_EQ(static_cast<int>(arrived.size()), kWaiting);
    std::string text;
    ASSERT_EQ(arrived.back().GetValue("lastvalue", text), DRAVO_OK);
    EXPECT_STREQ(text.c_str(), ("burst text " + std::to_string(kWaiting)).c_str());
    EXPECT_EQ(pidsOf(arrived), range(1, kWaiting));
}

TEST_P(MiddlewareTest, ReceiveRespectsMaxRecords)
{
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Max"), kind, 100, port), DRAVO_OK);
    for (int pid = 1; pid <= 5; ++pid)
        ASSERT_EQ(sendStatusChange(kind, pid), DRAVO_OK);

    DravoDataList one;
    ASSERT_EQ(DravoPlus::ReceiveEventN(port, one, nullptr, 1, kPatience, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].GetSignedIntValue("pid"), 1);

    DravoDataList two;
    ASSERT_EQ(DravoPlus::ReceiveEventN(port, two, nullptr, 2, kPatience, nullptr, nullptr), DRAVO_OK);
    ASSERT_GE(two.size(), 1);
    ASSERT_LE(two.size(), 2);
    std::vector<int> pids{1};
    for (const DravoData& record : two)
        pids.push_back(record.GetSignedIntValue("pid"));
    for (int pid : pidsOf(receiveRecords(port, 5 - static_cast<int>(pids.size()))))
        pids.push_back(pid);
    EXPECT_EQ(pids, range(1, 5));
}

TEST_P(MiddlewareTest, UndefinedEventsArriveAsNamelessBytes)
{
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Untyped"), kind, 100, port), DRAVO_OK);

    const std::string payload("\x00\x01\x02payload\xff", 11);
    DravoData bytes;
    ASSERT_EQ(bytes.SetRawValue(payload.data(), static_cast<int>(payload.size())), DRAVO_OK);
    const DravoData typed = statusChange(9);
    ASSERT_EQ(DravoPlus::SendUndefinedEvent(kind, bytes, "conformance", nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SendUndefinedEvent(kind, typed, "conformance", nullptr), DRAVO_OK);

    std::vector<DravoData> received;
    const auto deadline = std::chrono::steady_clock::now() + kRealPatience;
    while (received.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        DravoDataList list;
        const int rc = DravoPlus::ReceiveUndefinedEventN(port, list, 10, 100, nullptr, nullptr);
        ASSERT_TRUE(rc == DRAVO_OK || rc == DRAVO_TIMEOUT) << rc;
        for (const DravoData& record : list)
            received.push_back(record);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_STREQ(received[0].GetTypeName(), "");
    EXPECT_EQ(rawBytes(received[0]), payload);
    EXPECT_STREQ(received[1].GetTypeName(), "");
    EXPECT_EQ(rawBytes(received[1]), rawBytes(typed));
    ASSERT_EQ(received[1].CastType("STATUS_CHANGE"), DRAVO_OK);
    EXPECT_EQ(received[1].GetSignedIntValue("pid"), 9);
}

TEST_P(MiddlewareTest, SendEventNSendsCountRecords)
{
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Batch"), kind, 100, port), DRAVO_OK);
    DravoData events[4] = {statusChange(1), statusChange(2), statusChange(3), statusChange(4)};
    DravoData* const pointers[4] = {&events[0], &events[1], &events[2], &events[3]};

    ASSERT_EQ(DravoPlus::SendEventN(kind, pointers, 3, 0, "conformance", nullptr), DRAVO_OK);
    EXPECT_EQ(pidsOf(receiveRecords(port, 3)), range(1, 3));
    ASSERT_EQ(DravoPlus::SendEventN(kind, pointers, 2, 1, "conformance", nullptr), DRAVO_OK);
    EXPECT_EQ(pidsOf(receiveRecords(port, 2)), range(1, 2));
    EXPECT_TRUE(drainRecords(port).empty()) << "only count records are sent";
}

TEST_P(MiddlewareTest, NamedEventArrivesUnderItsDictionaryKind)
{
    const int kind = DravoPlus::GetEventKind("STATUS_CHANGE");
    ASSERT_NE(kind, 0);
    EXPECT_EQ(DravoPlus::GetEventKind("NO_SUCH_EVENT"), 0);
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Named"), kind, 1000, port), DRAVO_OK);

    // Other tasks may send status changes too: this one is recognised by
    // its point id.
    const int pid = 900000 + static_cast<int>(::getpid() % 90000);
    ASSERT_EQ(DravoPlus::SendEvent("STATUS_CHANGE", statusChange(pid), 1), DRAVO_OK);
    const std::vector<DravoData> events = receiveRecords(
        port, 1, nullptr, nullptr, [pid](const DravoData& r) { return r.GetSignedIntValue("pid") == pid; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(events[0].GetTypeName(), "STATUS_CHANGE");
}

TEST_P(MiddlewareTest, CreatingAnExistingBoxChangesNothing)
{
    const int kind = uniqueKind();
    const int otherKind = uniqueKind();
    const std::string box = boxName("Existing");
    unsigned int port = 0;
    ASSERT_EQ(openBox(box, kind, 5, port), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 1), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 2), DRAVO_OK);

    DravoPlus::CreateEventBox(box.c_str(), otherKind, 100, nullptr, nullptr);
    DravoEventBoxInfo info;
    ASSERT_EQ(DravoPlus::GetEventBoxInfo(box.c_str(), info, nullptr), DRAVO_OK);
    EXPECT_EQ(info.kind, kind);
    EXPECT_EQ(info.capacity, 5);
    EXPECT_EQ(info.queued, 2);

    ASSERT_EQ(sendStatusChange(otherKind, 3), DRAVO_OK);
    EXPECT_EQ(pidsOf(receiveRecords(port, 2)), range(1, 2));
    EXPECT_TRUE(drainRecords(port).empty());
}

TEST_P(MiddlewareTest, ConnectPortForMissingBoxIsNotFound)
{
    unsigned int port = 0;
    EXPECT_EQ(DravoPlus::ConnectPortForRecv(uniqueName("NoBox").c_str(), port, nullptr, nullptr), DRAVO_NOT_FOUND);
    DravoEventBoxInfo info;
    EXPECT_EQ(DravoPlus::GetEventBoxInfo(uniqueName("NoBox").c_str(), info, nullptr), DRAVO_NOT_FOUND);
}

TEST_P(MiddlewareTest, PersistentBoxResumesAfterReconnectAndPlainBoxIsGone)
{
    const int kind = uniqueKind();
    const std::string persistent = boxName("Keep");
    const std::string plain = boxName("Plain");
    unsigned int keepPort = 0;
    unsigned int plainPort = 0;
    ASSERT_EQ(openBox(persistent, kind, 100, keepPort), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SetPersistent(persistent.c_str(), true, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(openBox(plain, kind, 100, plainPort), DRAVO_OK);
    for (int pid = 1; pid <= 3; ++pid)
        ASSERT_EQ(sendStatusChange(kind, pid), DRAVO_OK);
    DravoDataList first;
    ASSERT_EQ(DravoPlus::ReceiveEventN(keepPort, first, nullptr, 1, kPatience, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].GetSignedIntValue("pid"), 1);

    ASSERT_EQ(DravoPlus::DisConnectMid(nullptr), DRAVO_OK);
    {
        // Another task goes on sending while this one is away.
        ScopedClient other;
        ASSERT_EQ(other.connectResult(), DRAVO_OK);
        EXPECT_EQ(other.run([&] { return sendStatusChange(kind, 4); }), DRAVO_OK);
        unsigned int otherPort = 0;
        EXPECT_EQ(other.run([&] { return DravoPlus::ConnectPortForRecv(plain.c_str(), otherPort, nullptr, nullptr); }),
                  DRAVO_NOT_FOUND);
    }
    ASSERT_EQ(DravoPlus::ConnectMid(nullptr), DRAVO_OK);

    ASSERT_EQ(DravoPlus::ConnectPortForRecv(persistent.c_str(), keepPort, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(pidsOf(receiveRecords(keepPort, 3)), range(2, 4));
    EXPECT_TRUE(drainRecords(keepPort).empty());
    EXPECT_EQ(DravoPlus::ConnectPortForRecv(plain.c_str(), plainPort, nullptr, nullptr), DRAVO_NOT_FOUND);
}

// ============================================================================
// Packets
// ============================================================================

TEST_P(MiddlewareTest, PacketRequestReachesDriverAndTypedReplyComesBack)
{
    const std::string target = targetName("Driver");
    ScopedClient driverTask;
    ASSERT_EQ(driverTask.connectResult(), DRAVO_OK);
    ASSERT_EQ(driverTask.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    OneShotDriver driver;
    driver.start(driverTask.get(), target, true);

    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 3), DRAVO_OK);
    DravoData reply;
    ASSERT_EQ(DravoPlus::WaitReply(handle, reply, kPatience), DRAVO_OK);
    driver.thread.join();

    EXPECT_EQ(driver.received, DRAVO_OK);
    EXPECT_EQ(driver.replied, DRAVO_OK);
    expectAoRequest(driver.request);
    EXPECT_STREQ(reply.GetTypeName(), "CMD_RESPONSE");
    expectFailureReplyBody(reply);
    EXPECT_EQ(DravoPlus::DisConnect(handle), DRAVO_OK);
}

TEST_P(MiddlewareTest, UndefinedReplyIsUntypedUntilCast)
{
    const std::string target = targetName("Driver");
    ScopedClient driverTask;
    ASSERT_EQ(driverTask.connectResult(), DRAVO_OK);
    ASSERT_EQ(driverTask.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    OneShotDriver driver;
    driver.start(driverTask.get(), target, true);

    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 3), DRAVO_OK);
    DravoData reply;
    ASSERT_EQ(DravoPlus::WaitUndefinedReply(handle, reply, kPatience), DRAVO_OK);
    driver.thread.join();

    EXPECT_STREQ(reply.GetTypeName(), "");
    EXPECT_EQ(reply.GetBufferSize(), 520 + kAppendedBytes);
    ASSERT_EQ(reply.CastType("CMD_RESPONSE"), DRAVO_OK);
    EXPECT_STREQ(reply.GetTypeName(), "CMD_RESPONSE");
    expectFailureReplyBody(reply);
    DravoPlus::DisConnect(handle);
}

TEST_P(MiddlewareTest, PresentModeWithoutReceiverFailsAtOnce)
{
    const std::string target = uniqueName("Driver");
    DravoHandle handle = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 3), DRAVO_NO_RECEIVER);
    EXPECT_LT(elapsedMs(start), 1000);
}

TEST_P(MiddlewareTest, ReplyModeRequestWaitsForLateDriver)
{
    const std::string target = targetName("Driver");
    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 1), DRAVO_OK);

    ScopedClient driverTask;
    ASSERT_EQ(driverTask.connectResult(), DRAVO_OK);
    ASSERT_EQ(driverTask.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    OneShotDriver driver;
    driver.start(driverTask.get(), target, true);

    DravoData reply;
    ASSERT_EQ(DravoPlus::WaitReply(handle, reply, kPatience), DRAVO_OK);
    driver.thread.join();
    EXPECT_EQ(driver.received, DRAVO_OK);
    expectAoRequest(driver.request);
    expectFailureReplyBody(reply);
    DravoPlus::DisConnect(handle);
}

TEST_P(MiddlewareTest, WaitReplyTimesOutWhenDriverNeverAnswers)
{
    const std::string target = targetName("Driver");
    ScopedClient driverTask;
    ASSERT_EQ(driverTask.connectResult(), DRAVO_OK);
    ASSERT_EQ(driverTask.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    OneShotDriver driver;
    driver.start(driverTask.get(), target, false);

    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 3), DRAVO_OK);
    DravoData reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DravoPlus::WaitReply(handle, reply, 5), DRAVO_TIMEOUT);
    EXPECT_GE(elapsedMs(start), 45);
    EXPECT_EQ(DravoPlus::WaitUndefinedReply(handle, reply, 1), DRAVO_TIMEOUT);
    driver.thread.join();
    EXPECT_EQ(driver.received, DRAVO_OK);
    EXPECT_EQ(DravoPlus::DisConnect(handle), DRAVO_OK);
}

TEST_P(MiddlewareTest, ReleasedHandleIsBad)
{
    const std::string target = uniqueName("Driver");
    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 1), DRAVO_OK);
    DravoData reply;
    EXPECT_EQ(DravoPlus::WaitReply(handle, reply, 1), DRAVO_TIMEOUT);
    ASSERT_EQ(DravoPlus::DisConnect(handle), DRAVO_OK);
    EXPECT_EQ(DravoPlus::WaitReply(handle, reply, 1), DRAVO_BAD_HANDLE);
    EXPECT_EQ(DravoPlus::WaitUndefinedReply(handle, reply, 1), DRAVO_BAD_HANDLE);
    EXPECT_EQ(DravoPlus::WaitReply(handle + 1000000, reply, 1), DRAVO_BAD_HANDLE);
}

// A caller that gives up on a request releases its handle from another
// thread: the wait on it ends there and then instead of sitting out its
// seconds, and the driver's late answer is refused.
TEST_P(MiddlewareTest, ReleasingAHandleEndsAWaitOnItFromAnotherThread)
{
    DravoPlus::SetWaitScale(1.0);
    const std::string target = uniqueName("Driver");
    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 1), DRAVO_OK);
    std::atomic<int> waited{-1};
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        DravoData reply;
        waited = DravoPlus::WaitReply(handle, reply, 60);
    });
    // Released while the wait runs or just before it begins: either way it
    // ends with the handle gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DravoPlus::DisConnect(handle), DRAVO_OK);
    waiter.join();
    EXPECT_EQ(waited.load(), DRAVO_BAD_HANDLE);
    // Far from the 60 s the wait was given.
    EXPECT_LT(elapsedMs(start), 20000);
    EXPECT_EQ(DravoPlus::ReplyPacket(handle, aoRequest()), DRAVO_BAD_HANDLE);
}

TEST_P(MiddlewareTest, UnreleasedHandleExpiresOnItsOwn)
{
    // The 300-second life of a handle becomes 30 ms.
    DravoPlus::SetWaitScale(0.0001);
    const std::string target = uniqueName("Driver");
    DravoHandle handle = 0;
    ASSERT_EQ(DravoPlus::SendPacket(target.c_str(), aoRequest(), handle, 1), DRAVO_OK);
    DravoData reply;
    int rc = DRAVO_OK;
    EXPECT_TRUE(waitUntil([&] {
        rc = DravoPlus::WaitReply(handle, reply, 1);
        return rc == DRAVO_BAD_HANDLE;
    })) << "last result " << rc;
}

TEST_P(MiddlewareTest, SecondReceiverForServedTargetIsRefused)
{
    const std::string target = targetName("Driver");
    ScopedClient first;
    ScopedClient second;
    ASSERT_EQ(first.connectResult(), DRAVO_OK);
    ASSERT_EQ(second.connectResult(), DRAVO_OK);
    ASSERT_EQ(first.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    EXPECT_EQ(second.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_TARGET_TAKEN);
    EXPECT_EQ(DravoPlus::RegisterPacketReceiver(target.c_str()), DRAVO_TARGET_TAKEN);

    // Once the first lets go, the target is free again.
    ASSERT_EQ(first.run([&] { return DravoPlus::UnregisterPacketReceiver(target.c_str()); }), DRAVO_OK);
    EXPECT_EQ(second.run([&] { return DravoPlus::RegisterPacketReceiver(target.c_str()); }), DRAVO_OK);
}

// ============================================================================
// Heartbeats
// ============================================================================

TEST_P(MiddlewareTest, HolderKeepsHeartbeatAndStandbyIsRefused)
{
    const std::string task = uniqueName("Task");
    ASSERT_EQ(DravoPlus::ContendHeartBit(task.c_str(), taskRecord(101), nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(DravoPlus::ContendHeartBit(task.c_str(), taskRecord(101), nullptr, nullptr), DRAVO_OK);

    ScopedClient standby;
    ASSERT_EQ(standby.connectResult(), DRAVO_OK);
    EXPECT_EQ(standby.run([&] { return DravoPlus::ContendHeartBit(task.c_str(), taskRecord(102), nullptr, nullptr); }),
              DRAVO_HEARTBEAT_HELD);
    EXPECT_EQ(standby.run([&] { return DravoPlus::ContendHeartBit(task.c_str(), taskRecord(102), nullptr, nullptr); }),
              2009);

    std::vector<DravoHeartbeatInfo> entries;
    ASSERT_EQ(DravoPlus::ListHeartbeats(entries, nullptr), DRAVO_OK);
    const DravoHeartbeatInfo* entry = findHeartbeat(entries, task);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->live);
    EXPECT_FALSE(entry->holder.empty());
    EXPECT_EQ(entry->record.GetSignedIntValue("pid"), 101);
}

TEST_P(MiddlewareTest, StandbyTakesHeartbeatOnlyAfterDeadHoldersLeaseRunsOut)
{
    // A lease of 10 s becomes 1 s.
    DravoPlus::SetWaitScale(0.1);
    const std::string task = uniqueName("Task");
    ScopedClient holder;
    ScopedClient standby;
    ASSERT_EQ(holder.connectResult(), DRAVO_OK);
    ASSERT_EQ(standby.connectResult(), DRAVO_OK);
    auto contend = [&](const ScopedClient& client, int pid) {
        return client.run([&] { return DravoPlus::ContendHeartBit(task.c_str(), taskRecord(pid), nullptr, nullptr); });
    };
    ASSERT_EQ(contend(holder, 1), DRAVO_OK);
    ASSERT_EQ(contend(standby, 2), DRAVO_HEARTBEAT_HELD);
    std::vector<DravoHeartbeatInfo> entries;
    ASSERT_EQ(DravoPlus::ListHeartbeats(entries, nullptr), DRAVO_OK);
    ASSERT_NE(findHeartbeat(entries, task), nullptr);
    const std::string firstHolder = findHeartbeat(entries, task)->holder;

    holder.die();
    const auto death = std::chrono::steady_clock::now();
    EXPECT_EQ(contend(standby, 2), DRAVO_HEARTBEAT_HELD) << "the dead holder's lease has not run out yet";
    int rc = DRAVO_HEARTBEAT_HELD;
    EXPECT_TRUE(waitUntil([&] {
        rc = contend(standby, 2);
        return rc != DRAVO_HEARTBEAT_HELD;
    }));
    EXPECT_EQ(rc, DRAVO_OK);
    EXPECT_GE(elapsedMs(death), 250) << "the standby took the entry long before the lease ran out";

    ASSERT_EQ(DravoPlus::ListHeartbeats(entries, nullptr), DRAVO_OK);
    const DravoHeartbeatInfo* entry = findHeartbeat(entries, task);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->live);
    EXPECT_NE(entry->holder, firstHolder);
    EXPECT_EQ(entry->record.GetSignedIntValue("pid"), 2);
}

TEST_P(MiddlewareTest, DisconnectedHolderHearsHeartbeatLost)
{
    DravoPlus::SetWaitScale(0.1);
    const std::string task = uniqueName("Task");
    ScopedClient holder;
    ScopedClient standby;
    ASSERT_EQ(holder.connectResult(), DRAVO_OK);
    ASSERT_EQ(standby.connectResult(), DRAVO_OK);
    RecordingListener listener(holder.get());
    auto contend = [&](const ScopedClient& client) {
        return client.run([&] { return DravoPlus::ContendHeartBit(task.c_str(), taskRecord(7), nullptr, nullptr); });
    };
    ASSERT_EQ(contend(holder), DRAVO_OK);
    ASSERT_EQ(holder.run([] { return DravoPlus::DisConnectMid(nullptr); }), DRAVO_OK);

    EXPECT_TRUE(waitUntil([&] { return contend(standby) == DRAVO_OK; }));
    // A holder that is away hears of the loss at the latest when it is back.
    if (!waitUntil([&] { return listener.heardHeartbeatLost(task); }, 2s))
        holder.run([] { return DravoPlus::ConnectMid(nullptr); });
    EXPECT_TRUE(waitUntil([&] { return listener.heardHeartbeatLost(task); }));
    holder.run([] { return DravoPlus::ConnectMid(nullptr); });
    EXPECT_EQ(contend(holder), DRAVO_HEARTBEAT_HELD);
}

// ============================================================================
// Connection and status listeners
// ============================================================================

TEST_P(MiddlewareTest, ListenersHearDisconnectAndConnect)
{
    RecordingListener listener;
    EXPECT_EQ(DravoPlus::IsConnect(nullptr), DRAVO_OK);
    EXPECT_NE(DravoPlus::activeServer(nullptr), nullptr);

    ASSERT_EQ(DravoPlus::DisConnectMid(nullptr), DRAVO_OK);
    EXPECT_TRUE(waitUntil([&] { return listener.disconnected >= 1; }));
    EXPECT_EQ(DravoPlus::IsConnect(nullptr), DRAVO_NOT_CONNECTED);
    EXPECT_EQ(DravoPlus::activeServer(nullptr), nullptr);
    DravoData out;
    EXPECT_EQ(DravoPlus::GetDataPoint(uniqueName("Any").c_str(), out, nullptr, nullptr), DRAVO_NOT_CONNECTED);

    ASSERT_EQ(DravoPlus::ConnectMid(nullptr), DRAVO_OK);
    EXPECT_TRUE(waitUntil([&] { return listener.connected >= 1; }));
    EXPECT_EQ(DravoPlus::IsConnect(nullptr), DRAVO_OK);
    EXPECT_NE(DravoPlus::activeServer(nullptr), nullptr);
}

TEST_P(MiddlewareTest, RemovedListenerHearsNothing)
{
    RecordingListener removed;
    RecordingListener kept;
    removed.remove();
    const int before = removed.calls;

    ASSERT_EQ(DravoPlus::DisConnectMid(nullptr), DRAVO_OK);
    ASSERT_EQ(DravoPlus::ConnectMid(nullptr), DRAVO_OK);
    // The listener still installed hears both, so the silence means something.
    EXPECT_TRUE(waitUntil([&] { return kept.disconnected >= 1 && kept.connected >= 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(removed.calls, before);
}

// ============================================================================
// Server addresses
// ============================================================================

TEST_P(MiddlewareTest, ServerSettingKeepsTwoAddresses)
{
    EXPECT_EQ(DravoPlus::SettingsFilePath(), settingsFile());
    ASSERT_EQ(changeServerSetting("redis://192.0.2.10:6379", "redis://192.0.2.11:6379"), DRAVO_OK);

    ObjectNames names;
    ASSERT_EQ(DravoPlus::GetServerAddress(nullptr, names), DRAVO_OK);
    ASSERT_EQ(names.count, 2);
    ASSERT_NE(names.names, nullptr);
    EXPECT_STREQ(names.names[0], "redis://192.0.2.10:6379");
    EXPECT_STREQ(names.names[1], "redis://192.0.2.11:6379");
    DravoPlus::DeatoryNameSeq(names);

    const std::string file = readFile(DravoPlus::SettingsFilePath());
    EXPECT_NE(file.find("redis://192.0.2.10:6379"), std::string::npos) << file;
    EXPECT_NE(file.find("redis://192.0.2.11:6379"), std::string::npos) << file;
}

TEST_P(MiddlewareTest, ServerSettingKeepsOneAddress)
{
    ASSERT_EQ(changeServerSetting("redis://192.0.2.10:6379", nullptr), DRAVO_OK);
    ObjectNames names;
    ASSERT_EQ(DravoPlus::GetServerAddress(nullptr, names), DRAVO_OK);
    ASSERT_EQ(names.count, 1);
    ASSERT_NE(names.names, nullptr);
    EXPECT_STREQ(names.names[0], "redis://192.0.2.10:6379");
    DravoPlus::DeatoryNameSeq(names);
    EXPECT_NE(readFile(DravoPlus::SettingsFilePath()).find("redis://192.0.2.10:6379"), std::string::npos);
}

// The addresses may carry passwords: the file is its owner's alone, whether
// it is made by the write or was left world-readable by an earlier one.
TEST_P(MiddlewareTest, ServerSettingFileIsReadableByItsOwnerOnly)
{
    const mode_t previousMask = ::umask(022);
    const std::string path = DravoPlus::SettingsFilePath();
    std::remove(path.c_str());
    ASSERT_EQ(changeServerSetting("redis://admin:S3cretPass@192.0.2.10:6379", nullptr), DRAVO_OK);
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(changeServerSetting("redis://admin:S3cretPass@192.0.2.11:6379", nullptr), DRAVO_OK);
    struct stat rewritten {};
    ASSERT_EQ(::stat(path.c_str(), &rewritten), 0);
    EXPECT_EQ(rewritten.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(path).find("redis://admin:S3cretPass@192.0.2.11:6379"), std::string::npos);
    ::umask(previousMask);
}

TEST(ServerAddress, MaskedFormHidesThePasswordAndKeepsTheRest)
{
    EXPECT_EQ(DravoPlus::MaskedAddress("redis://admin:S3cretPass@192.0.2.5:6390/2"), "redis://admin:***@192.0.2.5:6390/2");
    EXPECT_EQ(DravoPlus::MaskedAddress("redis://:S3cretPass@192.0.2.5:6390"), "redis://:***@192.0.2.5:6390");
    EXPECT_EQ(DravoPlus::MaskedAddress("redis://S3cretPass@192.0.2.5"), "redis://***@192.0.2.5");
    // A password may hold '@' and ':' itself; the last '@' ends it.
    EXPECT_EQ(DravoPlus::MaskedAddress("redis://admin:p@ss:w@192.0.2.5:6390"), "redis://admin:***@192.0.2.5:6390");
    EXPECT_EQ(DravoPlus::MaskedAddress("redis://192.0.2.5:6390"), "redis://192.0.2.5:6390");
    EXPECT_EQ(DravoPlus::MaskedAddress("embedded"), "embedded");
    EXPECT_EQ(DravoPlus::MaskedAddress(nullptr), "");
    EXPECT_EQ(DravoPlus::MaskedAddress("redis-sentinel://station:S3cret@10.0.0.1,10.0.0.2:26380/plant/2"),
              "redis-sentinel://station:***@10.0.0.1,10.0.0.2:26380/plant/2");
}

TEST(ServerAddress, ListSplitsAtAddressesAndKeepsTheSentinelsOfOneTogether)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(DravoPlus::SplitServerList("redis://10.0.0.1:6379, redis://10.0.0.2:6379"),
              (List{"redis://10.0.0.1:6379", "redis://10.0.0.2:6379"}));
    EXPECT_EQ(DravoPlus::SplitServerList("redis-sentinel://10.0.0.1,10.0.0.2:26380,10.0.0.3/plant"),
              (List{"redis-sentinel://10.0.0.1,10.0.0.2:26380,10.0.0.3/plant"}));
    EXPECT_EQ(DravoPlus::SplitServerList("redis-sentinel://10.0.0.1,10.0.0.2/plant,redis://10.0.0.9:6379"),
              (List{"redis-sentinel://10.0.0.1,10.0.0.2/plant", "redis://10.0.0.9:6379"}));
    EXPECT_EQ(DravoPlus::SplitServerList("embedded,,"), (List{"embedded"}));
    EXPECT_EQ(DravoPlus::SplitServerList("a,b"), (List{"a", "b"})) << "what is no address stays as it was given";
    EXPECT_EQ(DravoPlus::SplitServerList(nullptr), List{});
}

// DRAVO_SERVERS is taken when a process first looks at its server setting,
// so this check runs in a fresh process of the test binary that starts with
// the variable set (a death-test child); the operator's settings file, written
// here first, names a server nobody runs.
TEST_P(MiddlewareTest, ServersEnvironmentOverridesSettingsFile)
{
    static const char* const kOperatorFile = "CONFORMANCE_OPERATOR_SETTINGS";
    const std::string unreachable = "redis://192.0.2.10:6379";
    struct Unset {
        ~Unset() { ::unsetenv(kOperatorFile); }
    } unsetWhenDone;

    if (!std::getenv(kOperatorFile)) {
        ASSERT_EQ(changeServerSetting(unreachable.c_str(), nullptr), DRAVO_OK);
        ASSERT_NE(readFile(settingsFile()).find(unreachable), std::string::npos);
        ::setenv(kOperatorFile, settingsFile().c_str(), 1);
        ::setenv("DRAVO_SERVERS", backendAddress().c_str(), 1);
    }

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // In the fresh process: read the operator's file instead of its
            // own (which it removes, as it ends without clean-up), reconnect.
            std::remove(settingsFile().c_str());
            ::setenv("DRAVO_SETTINGS", std::getenv(kOperatorFile), 1);
            int failures = 0;
            if (readFile(DravoPlus::SettingsFilePath()).find(unreachable) == std::string::npos) {
                std::fprintf(stderr, "the operator's settings file is not in use\n");
                ++failures;
            }
            DravoPlus::DisConnectMid(nullptr);
            const int rc = DravoPlus::ConnectMid(nullptr);
            const char* active = DravoPlus::activeServer(nullptr);
            if (rc != DRAVO_OK || DravoPlus::IsConnect(nullptr) != DRAVO_OK || !active
                || std::string(active).find("192.0.2.10") != std::string::npos) {
                std::fprintf(stderr, "ConnectMid gave %d, active server %s\n", rc, active ? active : "(none)");
                ++failures;
            }
            std::fflush(stderr);
            ::_exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ============================================================================
// Result texts
// ============================================================================

TEST_P(MiddlewareTest, EveryResultCodeHasAText)
{
    std::vector<int> codes{0};
    for (int code = 2000; code <= 2019; ++code)
        codes.push_back(code);
    std::set<std::u16string> texts;
    for (int code : codes) {
        const char16_t* text = DravoPlus::GetErrorString(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_NE(text[0], u'\0') << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), codes.size()) << "every code has a text of its own";
    for (int unknown : {-1, 1, 4242}) {
        const char16_t* text = DravoPlus::GetErrorString(unknown);
        ASSERT_NE(text, nullptr) << unknown;
        EXPECT_NE(text[0], u'\0') << unknown;
    }
}

// ============================================================================
// The call recorder
// ============================================================================

TEST_P(MiddlewareTest, RecorderCapturesCallsArgumentsAndResults)
{
    DravoData status("STATUS");
    const std::string stored = storeRecord("STATUS", status);
    const std::string missing = uniqueName("Missing");
    const int kind = uniqueKind();

    DravoPlus::SetCallRecording(true);
    DravoData out;
    EXPECT_EQ(DravoPlus::GetDataPoint(missing.c_str(), out, nullptr, ""), DRAVO_NOT_FOUND);
    DravoDataList list;
    EXPECT_EQ(DravoPlus::GetDataPointN({stored, missing}, list, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(DravoPlus::SendEvent(kind, statusChange(77), "recorder", nullptr), DRAVO_OK);
    DravoPartialData partial("STATUS", stored.c_str());
    partial.PutValue("quality", 5);
    EXPECT_EQ(DravoPlus::PutPartialDataPoints({partial}, nullptr, nullptr), DRAVO_OK);
    const std::vector<DravoRecordedCall> calls = DravoPlus::TakeRecordedCalls();
    DravoPlus::SetCallRecording(false);

    std::vector<std::string> operations;
    for (const DravoRecordedCall& call : calls)
        operations.push_back(call.operation);
    ASSERT_EQ(operations,
              (std::vector<std::string>{"GetDataPoint", "GetDataPointN", "SendEvent", "PutPartialDataPoints"}));

    const DravoRecordedCall& get = calls[0];
    ASSERT_FALSE(get.args.empty());
    EXPECT_EQ(get.args[0], std::optional<std::string>(missing));
    // The null server and the empty domain are told apart, in argument order.
    const auto null = std::find(get.args.begin(), get.args.end(), std::nullopt);
    const auto empty = std::find(get.args.begin(), get.args.end(), std::optional<std::string>(""));
    EXPECT_NE(null, get.args.end());
    EXPECT_NE(empty, get.args.end());
    EXPECT_LT(null - get.args.begin(), empty - get.args.begin());
    EXPECT_EQ(get.result, DRAVO_NOT_FOUND);

    EXPECT_EQ(calls[1].names, (std::vector<std::string>{stored, missing}));
    EXPECT_EQ(calls[1].result, DRAVO_OK);

    const DravoRecordedCall& send = calls[2];
    EXPECT_TRUE(hasArg(send, std::to_string(kind)));
    EXPECT_TRUE(hasArg(send, std::string("recorder")));
    ASSERT_EQ(send.records.size(), 1u);
    EXPECT_STREQ(send.records[0].GetTypeName(), "STATUS_CHANGE");
    EXPECT_EQ(send.records[0].GetSignedIntValue("pid"), 77);
    EXPECT_EQ(send.result, DRAVO_OK);

    const DravoRecordedCall& put = calls[3];
    ASSERT_EQ(put.partials.size(), 1u);
    EXPECT_STREQ(put.partials[0].GetDataName(), stored.c_str());
    EXPECT_STREQ(put.partials[0].GetTypeName(), "STATUS");
    ASSERT_EQ(put.partials[0].FieldCount(), 1);
    EXPECT_EQ(put.partials[0].fields()[0].name, "quality");
    EXPECT_EQ(put.result, DRAVO_OK);

    EXPECT_TRUE(DravoPlus::TakeRecordedCalls().empty()) << "taking empties the record";
}

TEST_P(MiddlewareTest, RecorderFiltersByOperation)
{
    const int kind = uniqueKind();
    DravoPlus::SetCallRecording(true);
    DravoPlus::SendEvent(kind, statusChange(1), "recorder", nullptr);
    DravoData out;
    DravoPlus::GetDataPoint(uniqueName("Missing").c_str(), out, nullptr, nullptr);
    DravoPlus::SendEvent(kind, statusChange(2), "recorder", nullptr);
    const std::vector<DravoRecordedCall> sends = DravoPlus::TakeRecordedCalls("SendEvent");
    DravoPlus::SetCallRecording(false);

    ASSERT_EQ(sends.size(), 2u);
    for (const DravoRecordedCall& call : sends)
        EXPECT_EQ(call.operation, "SendEvent");
    ASSERT_EQ(sends[0].records.size(), 1u);
    ASSERT_EQ(sends[1].records.size(), 1u);
    EXPECT_EQ(sends[0].records[0].GetSignedIntValue("pid"), 1);
    EXPECT_EQ(sends[1].records[0].GetSignedIntValue("pid"), 2);
    EXPECT_TRUE(DravoPlus::TakeRecordedCalls("SendEvent").empty());
}

TEST_P(MiddlewareTest, RecorderOffRecordsNothing)
{
    DravoPlus::SetCallRecording(true);
    DravoPlus::SetCallRecording(false);
    DravoPlus::TakeRecordedCalls();
    DravoData out;
    DravoPlus::GetDataPoint(uniqueName("Missing").c_str(), out, nullptr, nullptr);
    DravoPlus::SendEvent(uniqueKind(), statusChange(1), "recorder", nullptr);
    EXPECT_TRUE(DravoPlus::TakeRecordedCalls().empty());
}

// ============================================================================
// Many threads at once
// ============================================================================

TEST_P(MiddlewareTest, ConcurrentReadsWritesSendsAndReceivesLoseNothing)
{
    constexpr int kOperations = 2000;
    const int kind = uniqueKind();
    unsigned int port = 0;
    ASSERT_EQ(openBox(boxName("Busy"), kind, kOperations * 2, port), DRAVO_OK);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        DravoData analog("ANALOG");
        analog.PutValue("pid", i);
        names.push_back(storeRecord("Busy", analog));
    }

    std::atomic<int> errors{0};
    std::vector<int> received;
    // All four start together, so that their calls really overlap.
    std::atomic<bool> go{false};
    auto waitForGo = [&] {
        while (!go.load())
            std::this_thread::yield();
    };
    std::thread writer([&] {
        waitForGo();
        for (int i = 0; i < kOperations; ++i) {
            DravoPartialData partial("ANALOG", names[static_cast<std::size_t>(i % 4)].c_str());
            partial.PutValue("lastvalue", double(i));
            if (DravoPlus::PutPartialDataPoint(nullptr, partial, nullptr, nullptr) != DRAVO_OK)
                ++errors;
        }
    });
    std::thread reader([&] {
        waitForGo();
        for (int i = 0; i < kOperations; ++i) {
            DravoDataList list;
            if (DravoPlus::GetDataPointN(names, list, nullptr, nullptr) != DRAVO_OK || list.size() != 4)
                ++errors;
        }
    });
    std::thread sender([&] {
        waitForGo();
        for (int i = 0; i < kOperations; ++i) {
            if (sendStatusChange(kind, i) != DRAVO_OK)
                ++errors;
        }
    });
    std::thread receiver([&] {
        waitForGo();
        received = pidsOf(receiveRecords(port, kOperations, nullptr, nullptr, {}, 120s));
    });
    go = true;
    writer.join();
    reader.join();
    sender.join();
    receiver.join();

    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kOperations));
    EXPECT_EQ(received, range(0, kOperations - 1)) << "every event exactly once, in order";
    DravoData last;
    ASSERT_EQ(DravoPlus::GetDataPoint(names[3].c_str(), last, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(last.GetDoubleValue("lastvalue"), double(kOperations - 1));
}

// ============================================================================
// The embedded server's outage
// ============================================================================

TEST_P(MiddlewareTest, OutageFailsCallsAndRecoveryRestoresService)
{
    if (!isEmbedded())
        GTEST_SKIP() << "only the embedded server can be taken down from inside the process";

    RecordingListener listener;
    DravoData status("STATUS");
    status.PutValue("pid", 55);
    const std::string name = storeRecord("STATUS", status);
    const int kind = uniqueKind();
    const std::string persistent = boxName("Keep");
    const std::string plain = boxName("Plain");
    const std::string idle = boxName("Idle");
    unsigned int keepPort = 0;
    unsigned int plainPort = 0;
    unsigned int idlePort = 0;
    ASSERT_EQ(openBox(persistent, kind, 100, keepPort), DRAVO_OK);
    ASSERT_EQ(DravoPlus::SetPersistent(persistent.c_str(), true, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(openBox(plain, kind, 100, plainPort), DRAVO_OK);
    ASSERT_EQ(openBox(idle, uniqueKind(), 100, idlePort), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 1), DRAVO_OK);

    // A receive blocked for a minute (at the suite's scale: 60 s) on a box
    // nobody sends to.
    auto blocked = std::async(std::launch::async, [idlePort] {
        DravoDataList list;
        return DravoPlus::ReceiveEventN(idlePort, list, nullptr, 10, 6000, nullptr, nullptr);
    });
    std::this_thread::sleep_for(50ms);

    ASSERT_EQ(DravoPlus::SetEmbeddedServerOnline(false), DRAVO_OK);
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready) << "the blocked receive did not return";
    EXPECT_NE(blocked.get(), DRAVO_OK);
    EXPECT_TRUE(waitUntil([&] { return listener.disconnected >= 1; }));
    EXPECT_EQ(DravoPlus::IsConnect(nullptr), DRAVO_NOT_CONNECTED);
    DravoData out;
    EXPECT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_NOT_CONNECTED);
    EXPECT_EQ(sendStatusChange(kind, 2), DRAVO_NOT_CONNECTED);
    EXPECT_EQ(DravoPlus::PutDataPoint(status, nullptr, nullptr), DRAVO_NOT_CONNECTED);

    ASSERT_EQ(DravoPlus::SetEmbeddedServerOnline(true), DRAVO_OK);
    EXPECT_TRUE(waitUntil([&] { return listener.connected >= 1; }));
    EXPECT_TRUE(waitUntil([] { return DravoPlus::IsConnect(nullptr) == DRAVO_OK; }));
    ASSERT_EQ(DravoPlus::GetDataPoint(name.c_str(), out, nullptr, nullptr), DRAVO_OK);
    EXPECT_EQ(rawBytes(out), rawBytes(status));

    EXPECT_EQ(DravoPlus::ConnectPortForRecv(plain.c_str(), plainPort, nullptr, nullptr), DRAVO_NOT_FOUND);
    EXPECT_EQ(DravoPlus::ConnectPortForRecv(idle.c_str(), idlePort, nullptr, nullptr), DRAVO_NOT_FOUND);
    ASSERT_EQ(DravoPlus::ConnectPortForRecv(persistent.c_str(), keepPort, nullptr, nullptr), DRAVO_OK);
    ASSERT_EQ(sendStatusChange(kind, 3), DRAVO_OK);
    EXPECT_EQ(pidsOf(receiveRecords(keepPort, 2)), (std::vector<int>{1, 3}));
}

} // namespace conformance
