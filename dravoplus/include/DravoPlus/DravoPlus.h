/*
 * DravoPlus.h: every call of the middleware client.
 *
 * The middleware keeps the SCADA point database, carries numbered events to
 * named event boxes, routes request/reply packets to named targets such as
 * "Driver7", and supervises tasks by heartbeat. A process reaches one runtime
 * server, chosen by the server-address setting:
 *
 *   empty or "embedded"                      the embedded server, inside this
 *                                            process (demos, tests, tools);
 *   redis://[user:password@]host:port[/db]   a runtime server kept in Redis,
 *                                            shared by many processes.
 *
 * Conventions, for every call:
 *   - The result is an int: 0 success, otherwise one of the codes below.
 *     Nothing throws across this interface.
 *   - "server" arguments are reserved for naming a second connection and are
 *     passed as null; the connected server is used.
 *   - "domain" arguments (null or "" for none) scope events: a box with a
 *     domain receives events sent with that domain or with none. The point
 *     database is shared by every domain.
 *   - Waits are given in seconds and multiplied by the wait scale (see
 *     SetWaitScale), so that tests and simulations can run a 60-second wait
 *     in milliseconds. No call blocks longer than its wait plus the connect
 *     timeout.
 *   - Every call may be made from any thread at the same time. A blocking
 *     receive or wait blocks only its caller.
 *   - Listener notifications arrive on a middleware thread, never inside a
 *     caller's call.
 *
 * Tests, simulators and benchmarks find further clients in one process, the
 * call recorder and the embedded server's outage in DravoPlusTesting.h.
 */
#ifndef DRAVOPLUS_DRAVOPLUS_H
#define DRAVOPLUS_DRAVOPLUS_H

#include <DravoPlus/DravoData.h>
#include <DravoPlus/DravoPlusGlobal.h>

#include <cstdint>
#include <string>
#include <vector>

/* Result codes. 2000, 2001 and 2017 are the ones applications test for. */
enum DravoResult {
    DRAVO_OK = 0,
    DRAVO_TIMEOUT = 2000,           /* nothing arrived within the wait */
    DRAVO_NOT_FOUND = 2001,         /* no such record, box or type */
    DRAVO_NOT_CONNECTED = 2002,     /* no connection to the runtime server */
    DRAVO_UNKNOWN_FIELD = 2003,     /* the record type has no such field */
    DRAVO_WRONG_KIND = 2004,        /* the value's kind does not fit the field */
    DRAVO_OUT_OF_RANGE = 2005,      /* the value or length does not fit the field */
    DRAVO_UNKNOWN_TYPE = 2006,      /* the dictionary has no such record type */
    DRAVO_BAD_ARGUMENT = 2007,      /* a null or malformed argument */
    DRAVO_SERVER_ERROR = 2008,      /* the server refused or failed the request */
    DRAVO_HEARTBEAT_HELD = 2009,    /* another live task holds the heartbeat entry */
    DRAVO_BAD_HANDLE = 2010,        /* unknown, released or expired packet handle */
    DRAVO_DICTIONARY_ERROR = 2011,  /* the data dictionary is missing or malformed */
    DRAVO_CONFIG_ERROR = 2012,      /* bad server address, settings or configuration file */
    DRAVO_AUTH_FAILED = 2013,       /* the server refused the user or password */
    DRAVO_UNREACHABLE = 2014,       /* the server did not answer within the connect timeout */
    DRAVO_MALFORMED = 2015,         /* a serialised record, or other data kept on the server, is damaged */
    DRAVO_READ_ONLY = 2016,         /* the server is a standby and takes no writes */
    DRAVO_NO_RECEIVER = 2017,       /* no receiver serves the packet's target (driver not running) */
    DRAVO_TARGET_TAKEN = 2018,      /* another live receiver already serves the target */
    DRAVO_NOT_PERMITTED = 2019      /* the server user's role does not allow the request; nothing changed */
};

/* Event kinds the product uses. Named events (SendEvent by name) take their
 * kind from the dictionary's event table. */
enum DravoEventKind {
    DRAVO_EVENT_NOTIFY = 20004,         /* NOTIFY_MESSAGE notifications */
    DRAVO_EVENT_JSON = 20009,           /* JSON texts */
    DRAVO_EVENT_CHANGE_PACKET = 0x98765,/* compressed change packets for clients */
    DRAVO_EVENT_RAW_CHANGE = 0x7E7F7C   /* whole records after a publishing partial write */
};

/* SendPacket modes (bits). */
enum DravoPacketMode {
    DRAVO_PACKET_REPLY = 1,    /* the request expects a reply on its handle */
    DRAVO_PACKET_PRESENT = 2   /* fail at once with 2017 unless a receiver serves the target;
                                  without it the request waits for a receiver that comes
                                  while the handle lives */
};

typedef std::uint64_t DravoHandle;

/* A sequence of zero-terminated strings owned by the middleware; released
 * with DravoPlus::DeatoryNameSeq. */
struct ObjectNames {
    int count = 0;
    char** names = nullptr;
};

/* Status notifications. Install with DravoPlus::InstallListener; after
 * RemoveListener returns, no notification is running or will run. */
class DRAVOPLUS_EXPORT DravoStatusListenerBase
{
public:
    DravoStatusListenerBase();
    virtual ~DravoStatusListenerBase();
    /* The connection to the runtime server came up (also after a move to the
     * other server). */
    virtual void onMidConnected();
    /* The connection went down. */
    virtual void onMidDisconnected();
    /* The active server changed; address is the new one ("" for none). */
    virtual void onActiveServerChanged(const char* address);
    /* An event box of this client dropped its oldest records: dropped is the
     * number lost since the last notification of that box. */
    virtual void onEventBoxOverflow(const char* box, int dropped);
    /* A heartbeat entry this client held was taken over by another task. */
    virtual void onHeartbeatLost(const char* task);
    /* The data dictionary was loaded again. */
    virtual void onDictionaryReloaded();
};

/* What the middleware knows of one dictionary type. */
struct DravoFieldInfo {
    std::string name;        /* "values[]" for an indexed field */
    DravoFieldKind kind = DravoKindNone;
    int offset = -1;         /* -1: a variable field */
    int size = 0;            /* bytes at offset (fixed fields) */
    int source = -1;         /* changed-event types: position in the source record */
    std::string recordType;  /* record fields: the nested type, if fixed */
};

struct DravoTypeInfo {
    std::string name;
    int size = 0;
    std::string sourceType;  /* changed-event types: the record type they are cut from */
    std::vector<DravoFieldInfo> fields;
};

struct DravoEventBoxInfo {
    std::string name;
    int kind = 0;
    int capacity = 0;
    int queued = 0;
    std::uint64_t dropped = 0;   /* records lost to overflow since creation */
    bool persistent = false;
    std::string domain;
    /* Empty for a sound box. Otherwise what is wrong with the box's record
     * on the server (a hand edit, another program): the box is then skipped
     * by everything sent to its kind, and the other fields say nothing. */
    std::string damage;
    std::uint64_t skipped = 0;   /* records not delivered to the box while it was damaged */
};

struct DravoHeartbeatInfo {
    std::string task;
    std::string holder;          /* the holding client's identity */
    bool live = false;           /* the holder is connected or its lease has not run out */
    DravoData record;
};

namespace DravoPlus {

/* ---- Connection, servers and listeners ---------------------------------- */

/* Connects to the server of the current setting. Returns 0 when connected;
 * otherwise the connection keeps being tried in the background and the
 * listeners hear onMidConnected when it comes. */
DRAVOPLUS_EXPORT int ConnectMid(const char* server);
DRAVOPLUS_EXPORT int DisConnectMid(const char* server);
/* 0 when connected, DRAVO_NOT_CONNECTED otherwise. */
DRAVOPLUS_EXPORT int IsConnect(const char* server);
DRAVOPLUS_EXPORT int InstallListener(DravoStatusListenerBase& listener);
DRAVOPLUS_EXPORT int RemoveListener(DravoStatusListenerBase& listener);
/* The address of the server in use, null when there is none. The text stays
 * valid until the calling thread's next call of activeServer. */
DRAVOPLUS_EXPORT const char* activeServer(const char* server);

/* The configured server addresses (at most two). name selects a setting,
 * null the default one. */
DRAVOPLUS_EXPORT int GetServerAddress(const char* name, ObjectNames& result);
DRAVOPLUS_EXPORT void DeatoryNameSeq(ObjectNames& names);
/* Stores the pair in the settings file and makes it this process's setting
 * for the next ConnectMid, in place of $DRAVO_SERVERS too. Does not
 * reconnect. */
DRAVOPLUS_EXPORT int updateServerSetting(const char* name, const char* address1, const char* address2);
/* The settings file: $DRAVO_SETTINGS, else $XDG_CONFIG_HOME/dravoplus/servers.conf
 * (~/.config when XDG_CONFIG_HOME is unset). $DRAVO_SERVERS, a comma-separated
 * address list, overrides the file for the process. */
DRAVOPLUS_EXPORT std::string SettingsFilePath();
/* The address as it may be printed or logged: the password of
 * "scheme://user:password@host..." replaced by "***", the rest kept. */
DRAVOPLUS_EXPORT std::string MaskedAddress(const char* address);
/* The addresses of a comma-separated list such as $DRAVO_SERVERS, each
 * trimmed, empty ones left out. The sentinels of a redis-sentinel://
 * address are themselves separated by commas: within one, a comma starts
 * another address only where one follows ("embedded", "redis://...",
 * "redis-sentinel://..."). */
DRAVOPLUS_EXPORT std::vector<std::string> SplitServerList(const char* list);

/* ---- Heartbeats ---------------------------------------------------------- */

/* Enters the task's heartbeat entry with its record. 0 when this client holds
 * the entry (it was free, its holder's lease ran out, or this client held it
 * already); DRAVO_HEARTBEAT_HELD while another live client holds it. The
 * entry stays live while its holder is connected; after the holder
 * disconnects or dies its lease (10 s, scaled) runs out and a standby may
 * take it. */
DRAVOPLUS_EXPORT int ContendHeartBit(const char* task, const DravoData& record, const char* server, const char* domain);
DRAVOPLUS_EXPORT int ListHeartbeats(std::vector<DravoHeartbeatInfo>& out, const char* server);

/* ---- Point database ------------------------------------------------------ */

/* One record by data name; DRAVO_NOT_FOUND when absent. */
DRAVOPLUS_EXPORT int GetDataPoint(const char* name, DravoData& out, const char* server, const char* domain);
/* The records that exist, in request order, each with its data name set to
 * the requested name; missing names are left out. One round trip. */
DRAVOPLUS_EXPORT int GetDataPointN(const std::vector<std::string>& names, DravoDataList& out, const char* server, const char* domain);
/* Every record of a type, in data-name order. */
DRAVOPLUS_EXPORT int GetDataPointByTypeName(const char* type, DravoDataList& out, const char* server, const char* domain);
DRAVOPLUS_EXPORT void DestoryDravoDataList(DravoDataList& list);
/* Whole-record writes for loaders and simulators (key: the data name). */
DRAVOPLUS_EXPORT int PutDataPoint(const DravoData& record, const char* server, const char* domain);
DRAVOPLUS_EXPORT int PutDataPoints(const std::vector<DravoData>& records, const char* server, const char* domain);
DRAVOPLUS_EXPORT int DeleteDataPoint(const char* name, const char* server, const char* domain);
/* Writes the partial's fields into the stored record (null name: the
 * partial's own data name) and publishes the whole updated record under
 * DRAVO_EVENT_RAW_CHANGE, atomically: the stored record must exist
 * (DRAVO_NOT_FOUND) and take every field, else nothing is written. */
DRAVOPLUS_EXPORT int PutPartialDataPoint(const char* name, const DravoPartialData& partial, const char* server, const char* domain);
/* A batch under the partials' own data names: all or nothing, then each
 * updated record is published. */
DRAVOPLUS_EXPORT int PutPartialDataPoints(const std::vector<DravoPartialData>& partials, const char* server, const char* domain);
/* The same batch without publication. */
DRAVOPLUS_EXPORT int PutPartialDataPointsWithNoPublish(const std::vector<DravoPartialData>& partials, const char* server, const char* domain);

/* ---- Events and event boxes ---------------------------------------------- */

DRAVOPLUS_EXPORT int SendEvent(int kind, const DravoData& record, const char* source, const char* domain);
/* count records in one call; flags 1 asks for delivery in one piece (every
 * box gets all of them or, if the server fails, none). */
DRAVOPLUS_EXPORT int SendEventN(int kind, DravoData* const* records, int count, int flags, const char* source, const char* domain);
/* An untyped payload (the record's raw value only). */
DRAVOPLUS_EXPORT int SendUndefinedEvent(int kind, const DravoData& record, const char* source, const char* domain);
/* A named event: its kind comes from the dictionary's event table. */
DRAVOPLUS_EXPORT int SendEvent(const char* eventName, const DravoData& record, int flags);

/* A box subscribed to one kind, holding at most capacity records (the oldest
 * are dropped beyond it, counted and reported to the owner's listeners).
 * Creating an existing box changes nothing. A new box is not persistent: it
 * is removed when the client that created it disconnects. */
DRAVOPLUS_EXPORT int CreateEventBox(const char* name, int kind, int capacity, const char* server, const char* domain);
/* A persistent box outlives its owner's disconnect, keeps queueing, and is
 * resumed where it stopped. */
DRAVOPLUS_EXPORT int SetPersistent(const char* name, bool persistent, const char* server, const char* domain);
DRAVOPLUS_EXPORT int DeleteEventBox(const char* name, const char* server, const char* domain);
/* A receive port for the box; DRAVO_NOT_FOUND when the box does not exist. */
DRAVOPLUS_EXPORT int ConnectPortForRecv(const char* name, unsigned int& port, const char* server, const char* domain);
/* Takes up to maxRecords records (records of other types than typeFilter,
 * when one is given, are taken and dropped). 0 with at least one record,
 * DRAVO_TIMEOUT when none arrived within waitSeconds, DRAVO_NOT_FOUND when
 * the box is gone. */
DRAVOPLUS_EXPORT int ReceiveEventN(unsigned int port, DravoDataList& list, const char* typeFilter, int maxRecords, int waitSeconds, const char* server, const char* domain);
/* The same for any payload, typed or not. */
DRAVOPLUS_EXPORT int ReceiveUndefinedEventN(unsigned int port, DravoDataList& list, int maxRecords, int waitSeconds, const char* server, const char* domain);
/* A box whose record on the server is damaged is described too, by its name,
 * damage and skipped count; DeleteEventBox clears it away. */
DRAVOPLUS_EXPORT int GetEventBoxInfo(const char* name, DravoEventBoxInfo& out, const char* server);
DRAVOPLUS_EXPORT int ListEventBoxes(std::vector<DravoEventBoxInfo>& out, const char* server);

/* ---- Packets (request and reply) ----------------------------------------- */

/* Queues a request for a target such as "Driver7" and returns its handle.
 * mode: DravoPacketMode bits; 3 (reply + receiver present) fails at once
 * with DRAVO_NO_RECEIVER when no receiver serves the target, 1 (reply) lets
 * the request wait for a receiver while its handle lives. Handles expire on
 * their own 300 s (scaled) after the send, so none leaks. */
DRAVOPLUS_EXPORT int SendPacket(const char* target, const DravoData& request, DravoHandle& handle, int mode);
/* Waits for the reply, typed as CMD_RESPONSE (bytes appended behind the
 * fixed part are kept). DRAVO_TIMEOUT when none came within the wait. */
DRAVOPLUS_EXPORT int WaitReply(DravoHandle handle, DravoData& reply, int seconds);
/* The same, untyped: the caller CastTypes the reply. */
DRAVOPLUS_EXPORT int WaitUndefinedReply(DravoHandle handle, DravoData& reply, int seconds);
/* Releases the handle. A wait on it in another thread ends with
 * DRAVO_BAD_HANDLE (at once on the embedded server, within a quarter of a
 * second on Redis), and a reply the receiver sends afterwards is refused. */
DRAVOPLUS_EXPORT int DisConnect(DravoHandle handle);

/* The receiving side (drivers, simulators): serve a target, take the next
 * request with a wait, answer it on its handle. A target has one receiver. */
DRAVOPLUS_EXPORT int RegisterPacketReceiver(const char* target);
DRAVOPLUS_EXPORT int UnregisterPacketReceiver(const char* target);
DRAVOPLUS_EXPORT int ReceivePacket(const char* target, DravoData& request, DravoHandle& handle, int seconds);
DRAVOPLUS_EXPORT int ReplyPacket(DravoHandle handle, const DravoData& reply);

/* The text of a result code, UTF-16, zero terminated, never null. */
DRAVOPLUS_EXPORT const char16_t* GetErrorString(int code);

/* ---- Data dictionary ----------------------------------------------------- */

/* The dictionary is found in $DRAVO_DICTIONARY, else installed beside the
 * library (share/dravoplus/dictionary.json) and loaded on first use. */
DRAVOPLUS_EXPORT int LoadDictionary(const char* path, std::string* error);
/* Why the dictionary could not be loaded ("" when it is loaded). */
DRAVOPLUS_EXPORT std::string DictionaryError();
DRAVOPLUS_EXPORT std::string DictionaryPath();
DRAVOPLUS_EXPORT int GetTypeInfo(const char* type, DravoTypeInfo& out);
DRAVOPLUS_EXPORT std::vector<std::string> GetTypeNames();
/* The dictionary's name of a field kind ("int32", "utf16", ...); "none"
 * for DravoKindNone. */
DRAVOPLUS_EXPORT const char* FieldKindName(DravoFieldKind kind);
/* The kind of a named event, 0 when the dictionary has none. */
DRAVOPLUS_EXPORT int GetEventKind(const char* eventName);

/* Records in their transport form: type, data name, raw value and variable
 * fields (nested records travel this way). */
DRAVOPLUS_EXPORT std::string SerializeRecord(const DravoData& record);
DRAVOPLUS_EXPORT int DeserializeRecord(const void* bytes, std::size_t size, DravoData& out);

/* Large records (a text point's, some 15 KB) take memory of their own, and a
 * few megabytes of it are kept after they are freed, for the next ones.
 * This gives the kept memory back to the system, as a program does after a
 * burst; the bytes given back. */
DRAVOPLUS_EXPORT std::size_t ReleaseSpareRecordMemory();

/* ---- Timing -------------------------------------------------------------- */

/* Every wait, lease and expiry is multiplied by this factor (default 1, or
 * $DRAVO_WAIT_SCALE): 0.001 turns a 30-second wait into 30 ms. */
DRAVOPLUS_EXPORT void SetWaitScale(double scale);
DRAVOPLUS_EXPORT double WaitScale();

} // namespace DravoPlus

#endif
