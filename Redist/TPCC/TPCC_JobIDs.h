// Job ids of the TPC-C plug-ins. Tables, indexes and procedures are numbered
// from the first id of their range in the orders below.
#pragma once

enum enumTPCCJobID {
    TPCC_ID_CREATE_TABLE = 101,
    TPCC_ID_CREATE_SP = 201,
    TPCC_ID_CREATE_INDEX = 301,
    TPCC_ID_LOAD = 401,
    TPCC_ID_DROP_TABLE = 501,
    TPCC_ID_DROP_SP = 601,
    TPCC_ID_DROP_INDEX = 701,
    TPCC_ID_NEW_ORDER = 801,
    TPCC_ID_PAYMENT = 802,
    TPCC_ID_ORDER_STATUS = 803,
    TPCC_ID_DELIVERY = 804,
    TPCC_ID_STOCK_LEVEL = 805,
    TPCC_ID_REFRESH = 901
};

// Order of the ids 1xx, 4xx, 5xx and 9xx.
inline constexpr const char* TPCC_TABLE_ORDER[9] = {
    "C_Warehouse", "C_District", "C_Customer", "C_History", "C_New_Order",
    "C_Order", "C_Order_Line", "C_Item", "C_Stock"
};

// Order of the ids 3xx and 7xx.
inline constexpr const char* TPCC_INDEX_ORDER[9] = {
    "C_Warehouse_I1", "C_District_I1", "C_Customer_I1", "C_Customer_I2", "C_New_Order_I1",
    "C_Order_I1", "C_Order_Line_I1", "C_Item_I1", "C_Stock_I1"
};

// Order of the ids 2xx and 6xx (Oracle only): New-Order, the second New-Order
// job, Payment by id and by name, Order-Status by id and by name, Delivery,
// Stock-Level.
