// Connection profiles: what a driver needs to reach its database.
//
// A profile can be filled from key/value settings (SetSetting; keys compare
// without regard to case). Keys of every profile: "DRIVERID", "TEXT1" to
// "TEXT4", "VENDOR", "DATABASETYPE", "ENABLECLUSTERING", "NODECOUNT",
// "INFINITECONNECTIONTIMEOUT", "CONNECTIONTIMEOUT", "RECONNECTATTEMPTS",
// "RECONNECTINTERVAL", "FLUSHBUFFERCACHE", "FLUSHSHAREDPOOL"; the keys of
// the database profiles are listed with their classes. No operation of a
// profile writes a password anywhere.
#pragma once

#include "KXObject.h"

#include <vector>

// Driver numbers of the connection profiles (CProfile::GetDriverID). The
// system's drivers are 9, 20 and 21; the others name profiles by the texts
// they hold, as the script functions and the secret masking read them.
enum eDriverNumber {
    KX_DRIVER_SERVER_1 = 1,             // texts: server, database, user
    KX_DRIVER_SERVER_2 = 2,             // texts: server, database, user
    KX_DRIVER_DATA_SOURCE_4 = 4,        // texts: data source, user, password
    KX_DRIVER_DATABASE_ALIAS = 7,       // texts: database alias, user
    KX_DRIVER_ORACLE = 9,
    KX_DRIVER_10 = 10,
    KX_DRIVER_DATA_SOURCE_11 = 11,      // texts: data source, user, password; the server tells its name
    KX_DRIVER_DATA_SOURCE_12 = 12,      // texts: data source, user, password
    KX_DRIVER_MYSQL = 20,
    KX_DRIVER_POSTGRESQL = 21,
};

// Database types (CProfile::GetDatabaseType) whose text binds are marked as
// null-terminated text.
inline bool KXTerminatedTextBinds(int nDatabaseType) { return nDatabaseType == 4 || nDatabaseType == 7; }

class KX_EXPORT CProfile : public CKXObject {
    wxDECLARE_DYNAMIC_CLASS(CProfile);

public:
    CProfile();
    explicit CProfile(int driverID);
    ~CProfile() override {}

    // A new profile of this object's class with its values; the caller owns it.
    virtual CProfile* Clone() const { return new CProfile(*this); }
    // Sets one value; FALSE (nothing changed) for an unknown key or a value
    // that is not of the key's type (integers in base 10, switches 0 or 1,
    // ports from 0 to 65535; PostgreSQL's PORT as libpq reads it).
    virtual BOOL SetSetting(const KXString& key, const KXString& value);
    void SetProperty(KXString& key, KXString& value) override { SetSetting(key, value); }

    int GetDriverID() const { return m_nDriverID; }
    void SetDriverID(int id) { m_nDriverID = id; }
    // The profile's four texts; what each holds depends on the driver
    // (1-based; other numbers give an empty text).
    KXString GetText(int n) const;
    void SetText(int n, const KXString& text);
    const KXString& GetText1() const { return m_szText[0]; }
    const KXString& GetText2() const { return m_szText[1]; }
    const KXString& GetText3() const { return m_szText[2]; }
    const KXString& GetText4() const { return m_szText[3]; }

    const KXString& GetVendor() const { return m_szVendor; }
    void SetVendor(const KXString& vendor) { m_szVendor = vendor; }
    int GetDatabaseType() const { return m_nDatabaseType; }
    void SetDatabaseType(int type) { m_nDatabaseType = type; }
    // A clustered database with GetNodeCount nodes.
    BOOL GetEnableClustering() const { return m_bEnableClustering; }
    void SetEnableClustering(BOOL b) { m_bEnableClustering = b; }
    int GetNodeCount() const { return m_nNodeCount; }
    void SetNodeCount(int n) { m_nNodeCount = n; }
    // Seconds a log-on may take, unless the time-out is infinite.
    BOOL GetInfiniteConnectionTimeout() const { return m_bInfiniteConnectionTimeout; }
    void SetInfiniteConnectionTimeout(BOOL b) { m_bInfiniteConnectionTimeout = b; }
    int GetConnectionTimeout() const { return m_nConnectionTimeout; }
    void SetConnectionTimeout(int seconds) { m_nConnectionTimeout = seconds; }
    int GetReconnectAttempts() const { return m_nReconnectAttempts; }
    void SetReconnectAttempts(int n) { m_nReconnectAttempts = n; }
    int GetReconnectInterval() const { return m_nReconnectInterval; }   // seconds
    void SetReconnectInterval(int seconds) { m_nReconnectInterval = seconds; }
    virtual BOOL GetFlushBufferCache() const { return m_bFlushBufferCache; }
    void SetFlushBufferCache(BOOL b) { m_bFlushBufferCache = b; }
    virtual BOOL GetFlushSharedPool() const { return m_bFlushSharedPool; }
    void SetFlushSharedPool(BOOL b) { m_bFlushSharedPool = b; }

protected:
    int m_nDriverID;
    KXString m_szText[4];
    KXString m_szVendor;
    int m_nDatabaseType;
    BOOL m_bEnableClustering;
    int m_nNodeCount;
    BOOL m_bInfiniteConnectionTimeout;
    int m_nConnectionTimeout;
    int m_nReconnectAttempts;
    int m_nReconnectInterval;
    BOOL m_bFlushBufferCache;
    BOOL m_bFlushSharedPool;
};

enum eConnMethod { eConnectTNS = 0, eConnectDirect = 1 };
enum eConnectAs { eNormal = 0, eSysDBA = 1, eSysOper = 2 };

// Oracle (driver 9). Texts: 1 the net service name (alias), 3 the user,
// 4 the password. Keys: "ALIAS", "USER", "PASSWORD", "CONNECTMETHOD",
// "CONNECTAS", "HOST", "PORT", "USESERVICENAME", "SERVICENAME", "SID",
// "STATSPACK", "STATSPACKPASSWORD", "AWR", "ADDM", "CLIENTPATH".
class KX_EXPORT COracleProfile : public CProfile {
    wxDECLARE_DYNAMIC_CLASS(COracleProfile);

public:
    COracleProfile();
    CProfile* Clone() const override { return new COracleProfile(*this); }
    BOOL SetSetting(const KXString& key, const KXString& value) override;

    const KXString& GetDatabaseAlias() const { return m_szText[0]; }
    void SetDatabaseAlias(const KXString& alias) { m_szText[0] = alias; }
    const KXString& GetUserName() const { return m_szText[2]; }
    void SetUserName(const KXString& user) { m_szText[2] = user; }
    const KXString& GetPassword() const { return m_szText[3]; }
    void SetPassword(const KXString& password) { m_szText[3] = password; }
    int GetConnectionMethod() const { return m_nConnectionMethod; }   // eConnMethod
    void SetConnectionMethod(int method) { m_nConnectionMethod = method; }
    int GetConnectAs() const { return m_nConnectAs; }                 // eConnectAs
    void SetConnectAs(int mode) { m_nConnectAs = mode; }
    const KXString& GetHost() const { return m_szHost; }
    void SetHost(const KXString& host) { m_szHost = host; }
    int GetPort() const { return m_nPort; }
    void SetPort(int port) { m_nPort = port; }
    int GetUseServiceName() const { return m_nUseServiceName; }
    void SetUseServiceName(int use) { m_nUseServiceName = use; }
    const KXString& GetServiceName() const { return m_szServiceName; }
    void SetServiceName(const KXString& name) { m_szServiceName = name; }
    const KXString& GetSID() const { return m_szSID; }
    void SetSID(const KXString& sid) { m_szSID = sid; }
    int GetStatspackOption() const { return m_nStatspackOption; }
    void SetStatspackOption(int on) { m_nStatspackOption = on; }
    const KXString& GetStatspackPassword() const { return m_szStatspackPassword; }
    void SetStatspackPassword(const KXString& password) { m_szStatspackPassword = password; }
    int GetAWROption() const { return m_nAWROption; }
    void SetAWROption(int on) { m_nAWROption = on; }
    int GetADDMOption() const { return m_nADDMOption; }
    void SetADDMOption(int on) { m_nADDMOption = on; }
    // Log on as the statistics user at the next log-on (1) or not (0).
    virtual int GetStatisticsLogon() const { return m_nStatisticsLogon; }
    virtual void SetStatisticsLogon(int on) { m_nStatisticsLogon = on; }
    // Path of a file in the folder that holds the database's client programs.
    const KXString& GetClientPath() const { return m_szClientPath; }
    void SetClientPath(const KXString& path) { m_szClientPath = path; }

protected:
    int m_nConnectionMethod;
    int m_nConnectAs;
    KXString m_szHost;
    int m_nPort;
    int m_nUseServiceName;
    KXString m_szServiceName;
    KXString m_szSID;
    int m_nStatspackOption;
    KXString m_szStatspackPassword;
    int m_nAWROption;
    int m_nADDMOption;
    int m_nStatisticsLogon;
    KXString m_szClientPath;
};

// PostgreSQL (driver 21). Texts: 1 the server, 2 the default database,
// 3 the user, 4 the password. Keys: "SERVER", "PORT", "DATABASE", "USER",
// "PASSWORD". SERVER may list hosts and PORT ports, separated by commas:
// one port for all hosts or one per host, an empty item libpq's compiled
// port; an empty PORT is libpq's default (PGPORT, else that port). An empty
// host is libpq's socket folder; an empty SERVER is PGHOST, else that folder.
class KX_EXPORT CPostgreSQLProfile : public CProfile {
    wxDECLARE_DYNAMIC_CLASS(CPostgreSQLProfile);

public:
    CPostgreSQLProfile();
    CProfile* Clone() const override { return new CPostgreSQLProfile(*this); }
    BOOL SetSetting(const KXString& key, const KXString& value) override;

    const KXString& GetServerName() const { return m_szText[0]; }
    void SetServerName(const KXString& server) { m_szText[0] = server; }
    const KXString& GetPort() const { return m_szPort; }
    void SetPort(const KXString& port) { m_szPort = port; }
    const KXString& GetDefaultDatabase() const { return m_szText[1]; }
    void SetDefaultDatabase(const KXString& database) { m_szText[1] = database; }
    const KXString& GetUserName() const { return m_szText[2]; }
    void SetUserName(const KXString& user) { m_szText[2] = user; }
    const KXString& GetPassword() const { return m_szText[3]; }
    void SetPassword(const KXString& password) { m_szText[3] = password; }

protected:
    KXString m_szPort;
};

// MySQL and MariaDB (driver 20). Texts: 1 the host, 2 the default database,
// 3 the user, 4 the password. Keys: "HOST", "PORT", "DATABASE", "USER",
// "PASSWORD".
class KX_EXPORT CMySQLProfile : public CProfile {
    wxDECLARE_DYNAMIC_CLASS(CMySQLProfile);

public:
    CMySQLProfile();
    CProfile* Clone() const override { return new CMySQLProfile(*this); }
    BOOL SetSetting(const KXString& key, const KXString& value) override;

    const KXString& GetHostName() const { return m_szText[0]; }
    void SetHostName(const KXString& host) { m_szText[0] = host; }
    int GetPort() const { return m_nPort; }
    void SetPort(int port) { m_nPort = port; }
    const KXString& GetDefaultDatabase() const { return m_szText[1]; }
    void SetDefaultDatabase(const KXString& database) { m_szText[1] = database; }
    const KXString& GetUserName() const { return m_szText[2]; }
    void SetUserName(const KXString& user) { m_szText[2] = user; }
    const KXString& GetPassword() const { return m_szText[3]; }
    void SetPassword(const KXString& password) { m_szText[3] = password; }

protected:
    int m_nPort;
};

// The profile's passwords, empty ones left out: that of a database profile
// and the Oracle profile's Statspack password; of another profile the text
// that holds it for its driver number (text 3 of drivers 4, 11 and 12, text
// 4 of drivers 9, 20 and 21). Whatever key set them.
KX_EXPORT std::vector<KXString> KXProfilePasswords(const CProfile* pProfile);
