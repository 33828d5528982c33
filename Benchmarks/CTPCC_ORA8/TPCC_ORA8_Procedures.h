// The TPC-C stored procedures on Oracle and the sixteen jobs that create and
// drop them. Jobs 202 and 602 stand for a procedure this plug-in does not
// have: they only report, once per process, that they are not used.
#pragma once

#include "KXC_ORA8_DDL.h"

#include <atomic>

// Procedure jobs in id order: X(class part, position).
#define TPCC_ORA8_PROCEDURES(X) \
    X(NewOrder, 0)              \
    X(NewOrder_1, 1)            \
    X(Payment, 2)               \
    X(Payment_1, 3)             \
    X(OrderStatus, 4)           \
    X(OrderStatus_1, 5)         \
    X(Delivery, 6)              \
    X(StockLevel, 7)

// The CREATE PROCEDURE text of the job at nPosition; empty for the
// placeholder.
KXString TPCC_ORA8_ProcedureSQL(int nPosition);

// Identity of the jobs at nPosition.
void TPCC_ORA8_SetUpCreateProcedure(CXact_StatementBase_ORA8& job, int nPosition);
void TPCC_ORA8_SetUpDropProcedure(CXact_StatementBase_ORA8& job, int nPosition);

// Execute of the job at nPosition: the placeholder reports (once per flag)
// and succeeds; the others run their statement.
BOOL TPCC_ORA8_ExecuteProcedureJob(CXact_StatementBase_ORA8& job, int nPosition, bool bDrop,
                                   std::atomic<bool>& reported);

#define TPCC_ORA8_DECLARE_PROCEDURE_JOB(cls, base) \
    class cls : public base {                      \
        wxDECLARE_DYNAMIC_CLASS(cls);              \
                                                   \
    public:                                        \
        cls();                                     \
        BOOL Execute() override;                   \
    };
#define TPCC_ORA8_DECLARE_CREATE_SP(name, n) \
    TPCC_ORA8_DECLARE_PROCEDURE_JOB(CXact_Create_SP_##name##_ORA8, CXact_StatementBase_ORA8)
#define TPCC_ORA8_DECLARE_DROP_SP(name, n) \
    TPCC_ORA8_DECLARE_PROCEDURE_JOB(CXact_Drop_SP_##name##_ORA8, CXact_DropObjectBase_ORA8)

TPCC_ORA8_PROCEDURES(TPCC_ORA8_DECLARE_CREATE_SP)
TPCC_ORA8_PROCEDURES(TPCC_ORA8_DECLARE_DROP_SP)

#define TPCC_ORA8_IMPLEMENT_PROCEDURE_JOB(cls, n, setUp, bDrop)                       \
    cls::cls() { setUp(*this, n); }                                                   \
    BOOL cls::Execute()                                                               \
    {                                                                                 \
        static std::atomic<bool> reported(false);                                     \
        return TPCC_ORA8_ExecuteProcedureJob(*this, n, bDrop, reported);              \
    }                                                                                 \
    wxIMPLEMENT_DYNAMIC_CLASS(cls, CXact);
#define TPCC_ORA8_IMPLEMENT_CREATE_SP(name, n) \
    TPCC_ORA8_IMPLEMENT_PROCEDURE_JOB(CXact_Create_SP_##name##_ORA8, n, TPCC_ORA8_SetUpCreateProcedure, false)
#define TPCC_ORA8_IMPLEMENT_DROP_SP(name, n) \
    TPCC_ORA8_IMPLEMENT_PROCEDURE_JOB(CXact_Drop_SP_##name##_ORA8, n, TPCC_ORA8_SetUpDropProcedure, true)
