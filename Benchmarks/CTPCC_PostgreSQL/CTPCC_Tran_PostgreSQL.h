// The five TPC-C transactions on PostgreSQL.
#pragma once

#include "KXXact.h"

// Transactions in id order: X(class part, position, first caption, second caption).
#define TPCC_PG_TRANSACTIONS(X)                                                         \
    X(New_Order, 0, "New Order Transaction", "New Order Transaction")                   \
    X(Payment, 1, "Payment Transaction", "Payment Transaction")                         \
    X(Order_Status, 2, "Order-Status Transaction", "Order-Status Transaction")          \
    X(Delivery, 3, "Delivery Transaction", "Delivery Transaction")                      \
    X(Stock_Level, 4, "Stock-Level Transaction", "Stock-Level Order Transaction")

#define TPCC_PG_DECLARE_TRANSACTION(name, n, caption, description) \
    class CXact_Tran_##name##_PostgreSQL : public CXact {          \
        wxDECLARE_DYNAMIC_CLASS(CXact_Tran_##name##_PostgreSQL);   \
                                                                   \
    public:                                                        \
        CXact_Tran_##name##_PostgreSQL();                          \
        BOOL Execute() override;                                   \
    };

TPCC_PG_TRANSACTIONS(TPCC_PG_DECLARE_TRANSACTION)
