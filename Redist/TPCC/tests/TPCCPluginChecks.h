// Checks the TPC-C plug-ins share: the class records of a benchmark's jobs,
// and the rows a refresh test starts from.
#pragma once

#include "BenchmarkJobs.h"
#include "KXBenchmark.h"
#include "KXXact.h"

#include <gtest/gtest.h>
#include <wx/object.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tpcctest {

using kxtest::ExpectObjects;
using kxtest::Object;

// The nine tables and nine indexes every TPC-C plug-in declares first.
inline std::vector<Object> TablesAndIndexes()
{
    return {
        {L"C_Warehouse", 1, 89, 0x40000040, 101, 501, 401},      {L"C_District", 10, 95, 0x40000040, 102, 502, 402},
        {L"C_Customer", 30000, 655, 0x40000040, 103, 503, 403},  {L"C_History", 30000, 46, 0x40000040, 104, 504, 404},
        {L"C_New_Order", 9000, 8, 0x40000040, 105, 505, 405},    {L"C_Order", 30000, 24, 0x40000040, 106, 506, 406},
        {L"C_Order_Line", 300000, 54, 0x40000040, 107, 507, 407}, {L"C_Item", 100000, 82, 0x40, 108, 508, 408},
        {L"C_Stock", 100000, 306, 0x40000040, 109, 509, 409},    {L"C_Warehouse_I1", 0, 0, 128, 301, 701, -1},
        {L"C_District_I1", 0, 0, 128, 302, 702, -1},             {L"C_Customer_I1", 0, 0, 128, 303, 703, -1},
        {L"C_Customer_I2", 0, 0, 128, 304, 704, -1},             {L"C_New_Order_I1", 0, 0, 128, 305, 705, -1},
        {L"C_Order_I1", 0, 0, 128, 306, 706, -1},                {L"C_Order_Line_I1", 0, 0, 128, 307, 707, -1},
        {L"C_Item_I1", 0, 0, 128, 308, 708, -1},                 {L"C_Stock_I1", 0, 0, 128, 309, 709, -1},
    };
}

// The class records of the jobs (kxtest::ExpectClassRecordsCreateTheSameJobs)
// with the TPC-C refresh jobs' names.
inline void ExpectClassRecordsCreateTheSameJobs(PDNBenchmark& benchmark, const wxString& refreshBase)
{
    kxtest::ExpectClassRecordsCreateTheSameJobs(benchmark, "CTPCC_Refresh_", refreshBase);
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

// Those of the classes named that have a record, in the order their records
// were registered (the toolkit lists the newest first).
inline std::vector<wxString> InRegistrationOrder(const std::vector<wxString>& names)
{
    std::vector<wxString> registered;
    for (const wxClassInfo* info = wxClassInfo::GetFirst(); info; info = info->GetNext())
        if (std::find(names.begin(), names.end(), wxString(info->GetClassName())) != names.end())
            registered.insert(registered.begin(), info->GetClassName());
    return registered;
}

}  // namespace tpcctest
