// Checks the TPC-C plug-ins share: the class records of a benchmark's jobs,
// and the rows a refresh test starts from.
#pragma once

#include "KXBenchmark.h"
#include "KXXact.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <functional>
#include <memory>
#include <string>

namespace tpcctest {

// Every registered job has a record under its class name, whose recorded
// base is refreshBase for refresh jobs and CXact otherwise, and whose
// factory makes a job of the same id, kind, captions and text; the bare
// refresh base carries no id and no kind.
inline void ExpectClassRecordsCreateTheSameJobs(PDNBenchmark& benchmark, const wxString& refreshBase)
{
    for (CXact* registered : benchmark.GetXacts()) {
        const wxClassInfo* info = registered->GetClassInfo();
        const wxString name = info->GetClassName();
        SCOPED_TRACE(name.ToStdString());
        ASSERT_EQ(wxClassInfo::FindClass(name), info);
        EXPECT_EQ(wxString(info->GetBaseClassName1()), name.StartsWith("CTPCC_Refresh_") ? refreshBase : "CXact");
        std::unique_ptr<CXact> created(static_cast<CXact*>(info->CreateObject()));
        ASSERT_TRUE(created);
        EXPECT_EQ(created->GetXactID(), registered->GetXactID());
        EXPECT_EQ(created->GetTransactionType(), registered->GetTransactionType());
        EXPECT_EQ(created->GetName(), registered->GetName());
        EXPECT_EQ(created->GetDescription(), registered->GetDescription());
        EXPECT_EQ(created->GetExecuteSQL(), registered->GetExecuteSQL());
    }
    const wxClassInfo* base = wxClassInfo::FindClass(refreshBase);
    ASSERT_TRUE(base);
    std::unique_ptr<CXact> bare(static_cast<CXact*>(base->CreateObject()));
    EXPECT_EQ(bare->GetXactID(), 0);
    EXPECT_EQ(bare->GetTransactionType(), UNKNOWN);
}

// Rows of three warehouses, and rows the transactions would have added (a
// payment's history row, a fourth order per district, an item above the
// load's), each statement run by exec.
inline void FillForRefresh(const std::function<void(const std::string&)>& exec)
{
    for (int w = 1; w <= 3; ++w) {
        const std::string W = std::to_string(w);
        exec("INSERT INTO C_Warehouse (w_id) VALUES (" + W + ")");
        exec("INSERT INTO C_District (d_id, d_w_id) VALUES (1, " + W + ")");
        exec("INSERT INTO C_Customer (c_id, c_d_id, c_w_id) VALUES (1, 1, " + W + ")");
        exec("INSERT INTO C_History (h_c_id, h_w_id, h_data) VALUES (1, " + W + ", 'loaded')");
        exec("INSERT INTO C_New_Order (no_o_id, no_d_id, no_w_id) VALUES (3000, 1, " + W + ")");
        exec("INSERT INTO C_Order (o_id, o_d_id, o_w_id) VALUES (3000, 1, " + W + ")");
        exec("INSERT INTO C_Order_Line (ol_o_id, ol_d_id, ol_w_id, ol_number) VALUES (3000, 1, " + W + ", 1)");
        exec("INSERT INTO C_Stock (s_i_id, s_w_id) VALUES (1, " + W + ")");
    }
    exec("INSERT INTO C_History (h_c_id, h_w_id, h_data) VALUES (1, 1, 'W1    $$$$D1')");
    exec("INSERT INTO C_New_Order (no_o_id, no_d_id, no_w_id) VALUES (3001, 1, 1)");
    exec("INSERT INTO C_Order (o_id, o_d_id, o_w_id) VALUES (3001, 1, 1)");
    exec("INSERT INTO C_Order_Line (ol_o_id, ol_d_id, ol_w_id, ol_number) VALUES (3001, 1, 1, 1)");
    exec("INSERT INTO C_Item (i_id) VALUES (1), (100000), (100001)");
}

}  // namespace tpcctest
