// The shape of the shared TPC-E definitions and a few of their texts.
#include "TPCE_Defs.h"

#include "CDS_TPCE.h"

#include <gtest/gtest.h>

#include <set>

TEST(TPCEDefs, TablesMapToTheirGenerators)
{
    EXPECT_STREQ(TPCE_TABLE_NAMES[0], "E_ACCOUNT_PERMISSION");
    EXPECT_STREQ(TPCE_TABLE_NAMES[TPCE_T_E_TRADE_REQUEST], "E_TRADE_REQUEST");
    EXPECT_STREQ(TPCE_TABLE_NAMES[TPCE_SCHEMA_TABLE_COUNT - 1], "E_ZIP_CODE");
    // A table that has no generator in the data set maps to -1, so the result must be tested
    // before it is used as a position.
    EXPECT_EQ(TPCE_DataSetTable(TPCE_T_E_TRADE_REQUEST), -1);
    EXPECT_EQ(TPCE_DataSetTable(TPCE_T_E_TRADE_HISTORY), TPCE_E_TRADE_HISTORY);
    EXPECT_EQ(TPCE_DataSetTable(TPCE_T_E_TRADE_TYPE), TPCE_E_TRADE_TYPE);
    EXPECT_EQ(TPCE_DataSetTable(TPCE_T_E_ZIP_CODE), TPCE_E_ZIP_CODE);
    // Captions are compared to the last character: the load caption of E_CHARGE ends in a blank,
    // that of E_TRADE_REQUEST does not.
    EXPECT_EQ(TPCE_LoadCaption(TPCE_T_E_CHARGE), L"Load E_CHARGE Table ");
    EXPECT_EQ(TPCE_LoadCaption(TPCE_T_E_TRADE_REQUEST), L"Load E_TRADE_REQUEST Table");
    EXPECT_EQ(TPCE_TableCaption(L"Delete", TPCE_T_E_CUSTOMER), L"Delete E_CUSTOMER Table");
}

TEST(TPCEDefs, IndexesAndTheirTexts)
{
    // Sets drop repeats, so two definitions sharing an id or a name would leave the sizes checked
    // below short of 58.
    std::set<int> ids;
    std::set<std::string> names;
    int unique = 0;
    for (int i = 0; i < TPCE_INDEX_COUNT; ++i) {
        const TPCE_INDEX_DEF& def = TPCE_INDEX_DEFS[i];
        ids.insert(def.id);
        names.insert(def.name);
        unique += def.unique;
        // Secondary indexes first, then the primary keys, each in id order.
        EXPECT_EQ(def.number == 0, i >= TPCE_SECONDARY_INDEX_COUNT) << def.name;
        // Position 24 is the last secondary index and 25 the first primary key, so the ids run
        // from 301 to 325 and then from 330 to 362.
        EXPECT_EQ(def.id, i < TPCE_SECONDARY_INDEX_COUNT ? 301 + i : 330 + i - TPCE_SECONDARY_INDEX_COUNT);
    }
    EXPECT_EQ(ids.size(), 58u);
    EXPECT_EQ(names.size(), 58u);
    // Two of the 58 indexes allow duplicate keys; position 24 below is one, and its statement goes
    // without UNIQUE.
    EXPECT_EQ(unique, 56);
    EXPECT_EQ(TPCE_CreateIndexSQL(0), L"CREATE UNIQUE INDEX E_INDUSTRY_INDX1 ON E_INDUSTRY(IN_NAME, IN_ID)");
    EXPECT_EQ(TPCE_CreateIndexSQL(3),
              L"CREATE UNIQUE INDEX E_TRADE_TYPE_INDX ON E_TRADE_TYPE(TT_ID, TT_IS_MRKT, TT_IS_SELL, TT_NAME)");
    EXPECT_EQ(TPCE_CreateIndexSQL(24), L"CREATE INDEX E_TRADE_INDX3 ON E_TRADE(T_CA_ID)");
    EXPECT_EQ(TPCE_CreateIndexSQL(36), L"CREATE UNIQUE INDEX PK_E_CASH_TRANSACTION ON E_CASH_TRANSACTION(CT_T_ID)");
    EXPECT_EQ(TPCE_DropIndexSQL(36), L"DROP INDEX PK_E_CASH_TRANSACTION");
    EXPECT_EQ(TPCE_IndexCaption(L"Create", 3), L"Create E_TRADE_TYPE Index 1");
    EXPECT_EQ(TPCE_IndexCaption(L"Drop", 25), L"Drop E_CHARGE Primary Index");
    EXPECT_EQ(TPCE_SECONDARY_INDEX_ORDER[6], 24);   // TRADE_I3 right after TRADE_I2
}

TEST(TPCEDefs, RefreshJobs)
{
    std::set<int> ids;
    for (const TPCE_REFRESH_DEF& def : TPCE_REFRESH_DEFS) {
        ids.insert(def.id);
        // Comparing addresses demands that the lookup return the table's own entry, not a copy,
        // and that no earlier entry have the same id.
        EXPECT_EQ(TPCE_RefreshDef(def.id), &def);
        // Jobs that delete keys name a key column.
        const bool keyed = def.group == TPCE_REFRESH_KEYS || def.group == TPCE_REFRESH_CUSTOMER_KEYS
            || def.group == TPCE_REFRESH_TRADES || def.group == TPCE_REFRESH_SYMBOLS;
        if (keyed) {
            EXPECT_STRNE(def.column, "") << def.id;
        }
    }
    EXPECT_EQ(ids.size(), 34u);
    EXPECT_EQ(TPCE_RefreshDef(930)->group, TPCE_REFRESH_TRUNCATE);
    EXPECT_EQ(TPCE_RefreshDef(999), nullptr);
    // As a set, the registration order would shrink below 31 if a job were listed twice; job 930
    // is defined but not part of this order.
    std::set<int> added(TPCE_REFRESH_ORDER, TPCE_REFRESH_ORDER + TPCE_ADDED_REFRESH_COUNT);
    EXPECT_EQ(added.size(), 31u);
    EXPECT_EQ(added.count(930), 0u);
    EXPECT_EQ(TPCE_REFRESH_ORDER[13], 918);
    EXPECT_EQ(TPCE_REFRESH_ORDER[30], 931);
    EXPECT_STREQ(TPCE_RefreshDef(932)->caption, "Refresh E_HOLDING_HISOTRY");
}
