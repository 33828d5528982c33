// The ten TPC-E transactions on PostgreSQL (jobs 801 to 810).
#pragma once

#include "CTPCE_Tran_PostgreSQL.h"

#include <string>
#include <vector>

// The transactions in the order the benchmark adds them: X(class part).
#define TPCE_PG_TRANSACTIONS(X) \
    X(BrokerVolume)             \
    X(CustomerPosition)         \
    X(MarketFeed)               \
    X(MarketWatch)              \
    X(SecurityDetail)           \
    X(TradeLookup)              \
    X(TradeOrder)               \
    X(TradeResult)              \
    X(TradeStatus)              \
    X(TradeUpdate)

// Runs a single statement, prepared before the benchmark starts through PrepareStatements, which
// the base's PreBenchmark calls once the driver is set.
class CXact_Tran_BrokerVolume_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    // wxWidgets creates objects of this class by name, which needs the default constructor and a
    // matching wxIMPLEMENT_DYNAMIC_CLASS in one source file.
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_BrokerVolume_PostgreSQL);

public:
    CXact_Tran_BrokerVolume_PostgreSQL();
    BOOL Execute() override;

    // Each row holds 100 characters and the NUL. TPCE_Copy takes the size from the array type, so
    // these buffers must stay arrays and not become pointers.
    char m_szBrokerInput[40][101];
    char m_szSectorName[31];
    char m_szBrokerName[101];
    double m_fVolume;
    // The base's m_Statements owns the statement; the slot merely points to it, so it must not be
    // deleted here.
    CStatement* hstmt1 = nullptr;

protected:
    BOOL PrepareStatements() override;
};

// Works in two frames: frame 1 starts from a customer and leaves the accounts it read in
// m_CAIDArray, and frame 2 works on one account id, which must be set before it runs.
class CXact_Tran_CustomerPosition_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_CustomerPosition_PostgreSQL);

public:
    CXact_Tran_CustomerPosition_PostgreSQL();
    BOOL Execute() override;

    // GetCustomerID turns a tax id into a customer id. Its answers 0 and -1 are not customers, so
    // they must be sorted out before the value is used as cust_id.
    struct Frame1Input {
        long cust_id;
        char tax_id[31];
    } m_Frame1Input;
    struct Frame2Input {
        long acct_id;
    } m_Frame2Input;
    // Being a member, it keeps its content between executions; accounts of an earlier customer
    // stay until it is cleared.
    std::vector<long> m_CAIDArray;  // the accounts frame 1 read
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt2 = nullptr;
    CStatement* hstmt3 = nullptr;
    CStatement* hstmt4 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    // The customer of the tax id: 0 when there is none, -1 on a failure.
    long GetCustomerID();
    bool ExecuteFrame1();
    bool ExecuteFrame2();
};

// Builds its list from one of three modes, whose texts come from GetFrameSQL. Lookup tells a
// missing row through found and a failure through its return value, so an empty answer is not
// mistaken for an error.
class CXact_Tran_MarketWatch_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_MarketWatch_PostgreSQL);

public:
    CXact_Tran_MarketWatch_PostgreSQL();
    BOOL Execute() override;

    // The list of a mode: 0 watch list, 1 industry, 2 holdings; null for
    // another mode. Its values are parameters ($1 ...).
    static const char* GetFrameSQL(int nMode);

    // One struct serves the three modes, so a field that the current mode does not use may still
    // hold an earlier value.
    struct Input {
        long acct_id;
        long cust_id;
        long ending_co_id;
        long starting_co_id;
        char industry_name[51];
        char symb[16];
        char start_date[30];
    } m_FrameInput;
    double m_fPctChange;  // of the last execution
    int m_nStatus;        // 421 when the list had no value
    CStatement* m_hFrameStmt = nullptr;
    CStatement* m_hFrameStmt1 = nullptr;
    CStatement* m_hFrameStmt2 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    bool ExecuteFrame();
    // The first row of stmt into value (untouched without one); false on a
    // failure (reported).
    bool Lookup(CStatement* stmt, const wchar_t* szExecError, const wchar_t* szFetchError, double& value, bool& found);
};

// Spreads its work over six statements in an array, which Fetch addresses by number.
class CXact_Tran_SecurityDetail_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_SecurityDetail_PostgreSQL);

public:
    CXact_Tran_SecurityDetail_PostgreSQL();
    BOOL Execute() override;

    struct Input {
        int access_lob_flag;
        int max_rows_to_return;
        long co_id;
        // RandomMarketDay accepts an array of exactly 30 characters, so another size here would no
        // longer compile with it.
        char start_day[30];
        char symbol[16];
    } m_FrameInput;
    // The empty braces set all six slots to null, which Run rejects, so a statement that was not
    // prepared fails cleanly.
    CStatement* hstmt[6] = {};

protected:
    BOOL PrepareStatements() override;

private:
    bool ExecuteFrame();
    bool Fetch(int n);
};

// Has four frames with a statement each, and FetchOutput reads the details of one trade for them.
// A frame must finish reading its own rows before FetchOutput executes, because a libpq connection
// takes no new command while results are pending. PrepareStatements is not overridden, so the
// slots are still null after PreBenchmark.
class CXact_Tran_TradeLookup_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeLookup_PostgreSQL);

public:
    CXact_Tran_TradeLookup_PostgreSQL();
    BOOL Execute() override;

    // FetchOutput has no trade argument: the id must be stored here before each call.
    long m_nTradeID;
    // Both dates keep the size of 30 that RandomTradeDates demands of its arguments.
    char m_szStartDate[30];
    char m_szEndDate[30];
    long m_nAccountID;    // frames 2 and 4
    char m_szSymbol[16];  // frame 3
    CStatement* m_pFrameStmt[4] = {};
    CStatement* m_pSettlement = nullptr;
    CStatement* m_pCashTransaction = nullptr;
    CStatement* m_pTradeHistory = nullptr;

private:
    bool ExecuteFrame1();
    bool ExecuteFrame2();
    bool ExecuteFrame3();
    bool ExecuteFrame4();
    // The settlement, cash transaction (bCash) and history of m_nTradeID.
    bool FetchOutput(bool bCash);
};

// A single frame works for one account with two statements, which PreBenchmark leaves unprepared
// because the base's empty PrepareStatements applies.
class CXact_Tran_TradeStatus_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeStatus_PostgreSQL);

public:
    CXact_Tran_TradeStatus_PostgreSQL();
    BOOL Execute() override;

    long m_nAccountID;
    CStatement* m_pFrameStmt1 = nullptr;
    CStatement* m_pFrameStmt2 = nullptr;

private:
    bool ExecuteFrame1();
};

// Handles its quotes slot by slot, each in its own database transaction. If slot 7 fails, its
// rollback leaves what slots 0 to 6 committed in place.
class CXact_Tran_MarketFeed_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_MarketFeed_PostgreSQL);

public:
    CXact_Tran_MarketFeed_PostgreSQL();
    // An override still has to go through the base's PreBenchmark, which sets m_pPG and the
    // transaction's driver.
    BOOL PreBenchmark() override;
    BOOL Execute() override;

    CRandGen m_randGen;  // prices and quantities
    // Parallel arrays: index i, from 0 to 19, picks the price, symbol and quantity of the same
    // quote.
    struct Input {
        double price_quote[20];
        char symbol[20][16];
        long trade_qty[20];
    } m_MarketFeedInput;
    char m_szLastSymb[16];
    double m_dLastPrice;
    long m_nLastQty;
    long m_nRequestTID;
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt3 = nullptr;
    CStatement* hstmt4 = nullptr;
    CStatement* hstmt5 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    // One quote in a database transaction of its own; false after a
    // failure (rolled back).
    bool ExecuteSlot(int i);
};

// Passes an order through four frames. Customer, tier and tax status from Frame1Output recur in
// Frame3Input, and the broker in Frame4Input, which also takes the charge and status id that frame
// 3 works out; so the frames depend on their order.
class CXact_Tran_TradeOrder_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeOrder_PostgreSQL);

public:
    CXact_Tran_TradeOrder_PostgreSQL();
    BOOL PreBenchmark() override;
    // RestartTradeIDs must have run before the first new id is taken, because GenNewTradeID
    // returns m_nNextTradeID as it stands, and that is 0 after construction.
    BOOL PreIteration() override;
    BOOL Execute() override;

    struct Frame1Output {
        char acct_name[51];
        long broker_id;
        char broker_name[101];
        char cust_f_name[31];
        char cust_l_name[31];
        long cust_id, cust_tier, status, tax_status;
        char tax_id[21];
    };
    struct Frame2Input {
        long acct_id;
        char exec_f_name[31];
        char exec_l_name[31];
        char exec_tax_id[31];
    };
    // Here is_lifo is a number, while Frame4Input has it as a one-character text, so it has to be
    // converted between the frames.
    struct Frame3Input {
        long acct_id, cust_id, cust_tier, is_lifo;
        char issue[7];
        long tax_status, trade_qty;
        char trade_type[4];
        long type_is_margin;
        char co_name[61];
        double request_price;
        char symbol[16];
    };
    // The fields have no initial values: a local variable of this type starts undefined, and sums
    // such as buy_value must be set to zero before anything is added.
    struct Frame3Output {
        double buy_value, charge_amount, comm_rate, cust_assets, market_price;
        char s_name[71];
        double sell_value;
        int status;
        double tax_amount;
        char type_is_market[2];
        char type_is_sell[2];
        char status_id[5];
        char ex_id[7];
    };
    struct Frame4Input {
        __int64 trade_id;
        long acct_id, broker_id;
        double charge_amount, comm_amount;
        char exec_name[65];
        char is_cash[2];
        char is_lifo[2];
        double requested_price;
        char status_id[5];
        char symbol[16];
        long trade_qty;
        char trade_type_id[4];
        char type_is_market[2];
    };

    CStatement* m_hFrame1Stmt = nullptr;
    long m_nFrame1AcctID;
    CStatement* m_hFrame2Stmt = nullptr;
    // Frames 2 to 4 take no input arguments, so these members must be filled before each call or
    // values of the previous order are used.
    Frame2Input m_Frame2Input;
    Frame3Input m_Frame3Input;
    Frame4Input m_Frame4Input;
    CRandGen m_rand;  // requested prices

protected:
    BOOL PrepareStatements() override;

private:
    bool ExecuteFrame1(Frame1Output& out);
    // The return value tells whether the frame ran, and status carries its outcome; a caller has
    // to look at both.
    bool ExecuteFrame2(int& status);
    bool ExecuteFrame3(Frame3Output& out);
    bool ExecuteFrame4();
    // Frame 3's parts.
    bool ReadSecurity(Frame3Output& out);
    bool ValueHoldings(long nHolding, Frame3Output& out);
};

// Completes a trade in six frames. Frame 1's trade feeds frames 2 and 4, the values from frame 2
// go into frame 3 for the tax, and frame 4 yields the commission rate and security name that the
// last two frames build on. Frames 5 and 6 are sent together to save round trips.
class CXact_Tran_TradeResult_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeResult_PostgreSQL);

public:
    CXact_Tran_TradeResult_PostgreSQL();
    // The trade-id stream number used by this job must differ from Trade-Order's, or both jobs of
    // a user would draw from the same class of ids.
    BOOL PreBenchmark() override;
    BOOL PreIteration() override;
    BOOL Execute() override;

    struct Frame1Output {
        long acct_id;
        double charge;
        long hs_qty;
        char is_lifo[2];
        int status;
        char symbol[16];
        char trade_is_cash[2];
        long trade_qty;
        char type_id[4];
        char type_is_market[2];
        char type_is_sell[2];
        char type_name[13];
    };
    struct Frame2Input {
        long acct_id;
        long hs_qty;
        char is_lifo[2];
        char symbol[16];
        __int64 trade_id;
        double trade_price;
        long trade_qty;
        char type_is_sell[2];
    };
    struct Frame2Output {
        long broker_id;
        double buy_value, sell_value;
        long cust_id;
        int status;
        long tax_status;
    };
    struct Frame5Input {
        long broker_id;
        double comm_amount;
        long trade_id;
        double trade_price;
    };
    struct Frame6Input {
        long acct_id;
        // Must stay at 71 characters to be passed to ExecuteFrame4, whose s_name is a reference to
        // an array of that size.
        char s_name[71];
        __int64 trade_id;
        char trade_is_cash[2];
        long trade_qty;
        char type_name[13];
        double se_amount;
    };

    long m_nFrame1TradeID;
    CStatement* m_pFrame1Stmt = nullptr;
    Frame2Input m_Frame2Input;
    Frame5Input m_Frame5Input;
    // The three slots match the three tickets of SendFrame5 and ReadFrame5; a further statement
    // means changing all of them.
    CStatement* m_pFrame5Stmt[3] = {};
    Frame6Input m_Frame6Input;
    CRandGen m_rand;  // trade prices

private:
    bool ExecuteFrame1(Frame1Output& out);
    bool ExecuteFrame2(Frame2Output& out);
    bool ExecuteFrame3(const Frame2Output& in, __int64 nTradeID, double& tax);
    bool ExecuteFrame4(long nCustomer, const Frame1Output& trade, double& commRate, char (&s_name)[71]);
    // Frame 5's three statements and frame 6's settlement are sent, then
    // read: false (reported) when one failed.
    bool SendFrame5(Ticket (&sent)[3]);
    // Needs the tickets that SendFrame5 filled in the same transaction.
    bool ReadFrame5(const Ticket (&sent)[3]);
    // Returns nothing because a failure shows when the answer is read, at the latest in Commit,
    // which calls ReadSent before committing.
    void SendFrame6();
    // Frame 2's parts.
    bool UpdateSummary(bool bSell, long nAfter);
    // nNeed is passed by reference, so the caller can go on with the quantity left after the
    // holdings were worked through.
    bool TakeHoldings(bool bSell, __int64& nNeed, Frame2Output& out);
};

// Each of its three frames has an update statement beside its query, and the settlement, cash and
// history statements are shared between frames. As PrepareStatements is not overridden, all slots
// are null when PreBenchmark ends.
class CXact_Tran_TradeUpdate_PostgreSQL : public CTPCE_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeUpdate_PostgreSQL);

public:
    CXact_Tran_TradeUpdate_PostgreSQL();
    BOOL Execute() override;

    CStatement* m_pSettlement = nullptr;
    CStatement* m_pCashTransaction = nullptr;
    CStatement* m_pTradeHistory = nullptr;
    // The Fetch methods take no arguments, so the trade at hand has to be set here before they are
    // called.
    long m_nCurrentTradeID;
    CStatement* m_pFrame1UpdateStmt = nullptr;
    CStatement* m_pFrame1Stmt = nullptr;
    CStatement* m_pFrame2UpdateStmt = nullptr;
    CStatement* m_pFrame2Stmt = nullptr;
    CStatement* m_pFrame3UpdateStmt = nullptr;
    CStatement* m_pFrame3Stmt = nullptr;
    CStatement* m_pFrame3Stmt_2 = nullptr;
    // Bind values of frames 2 and 3.
    long m_nAccountID;
    // As in the lookup job, RandomTradeDates fixes the size of both dates at 30.
    char m_szStartDate[30];
    char m_szEndDate[30];
    char m_szSymbol[16];
    char m_szCashName[101];

private:
    bool ExecuteFrame1();
    bool ExecuteFrame2();
    bool ExecuteFrame3();
    bool FetchSettlement();
    bool FetchCashTransaction();
    bool FetchTradeHistory();
};
