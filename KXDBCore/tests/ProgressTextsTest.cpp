// The load-progress texts of the SQL dialects: one set of texts, with each
// dialect's parts in their places.
#include "DBCoreTestUtil.h"
#include "KXDriverManagers.h"

#include <cwchar>
#include <string>

// Each dialect part is a marker that SQL would not contain by chance, so the checks can tell where
// a part landed and how often. The %s and %d places must survive the building, since they are
// filled in later.
TEST(SQLProgressTexts, DialectPartsStandInTheirPlaces)
{
    const wchar_t* const locks[] = {L"<try x>", L"<try s>", L"<wait x>", L"<to s>", L"<unlock x>", L"<unlock s>"};
    const kxdriver::SQLProgressTexts built(
        {L"NUM", L" AS N", L"OPEN", L"<q>", L"<u>", L"<b>", L"<replace>", L"<keep>", L"<clock>", locks});
    const CLoadProgressTexts& t = built.Table();
    EXPECT_STREQ(t.progressTable, L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, VERSION INT NOT NULL, "
                                  L"SETNUMBER INT NOT NULL, PROP_NAME VARCHAR(50) NOT NULL, PROP_VALUE VARCHAR(255) "
                                  L"NULL,  PRIMARY KEY (TABLENAME, VERSION, SETNUMBER, PROP_NAME ))");
    EXPECT_STREQ(t.blockTable, L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, CURRENT_BLOCK INT NOT NULL, "
                               L"MAX_BLOCK INT NOT NULL, PRIMARY KEY  (TABLENAME))");
    EXPECT_EQ(Count(t.loadedRows, L"NUM(PROP_VALUE AS N)"), 1);
    // The first two parts wrap a column: "NUM" goes before the bracket and " AS N" inside it,
    // after the column name.
    EXPECT_EQ(Count(t.pendingBlocks, L"NUM(PROP_VALUE AS N) END)"), 3);
    // This pattern differs from the next one in its blanks, so the two counts never take in the
    // same place.
    EXPECT_EQ(Count(t.pendingBlock, L"NUM (PROP_VALUE AS N)ELSE NULL END) LAST_LOADED_BLOCK"), 1);
    EXPECT_EQ(Count(t.pendingBlock, L"NUM(PROP_VALUE AS N) ELSE NULL END)"), 3);
    EXPECT_EQ(std::wstring(t.objectName).find(L"OPEN; UPDATE %s"), 0u);
    EXPECT_STREQ(t.lockBlock, L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE<q>");
    // The last match must start exactly its own length before the end, here 22 characters, so the
    // text has to end with the part. The next two checks do the same with 21 and 46.
    EXPECT_EQ(std::wstring(t.pendingBlock).rfind(L"BLOCK_STATUS <> '1'<q>"), std::wcslen(t.pendingBlock) - 22);
    EXPECT_EQ(std::wstring(t.blockStatus).rfind(L"AND PROP_NAME = %s<u>"), std::wcslen(t.blockStatus) - 21);
    EXPECT_EQ(std::wstring(t.newBlock).rfind(L"SET CURRENT_BLOCK = %d WHERE TABLENAME = %s<b>"),
              std::wcslen(t.newBlock) - 46);
    EXPECT_STREQ(t.progressRow, L"(%s, %d, %d, %s, %s)");
    EXPECT_STREQ(t.progressUpdate,
                 L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES %s <replace>");
    EXPECT_STREQ(t.progressStart,
                 L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES %s <keep>");
    EXPECT_STREQ(t.clock, L"<clock>");
    // The six lock texts keep the order in which they were given.
    for (int step = 0; step < 6; ++step)
        EXPECT_STREQ(t.sessionLock[step], locks[step]);
    // A dialect without session locks has none.
    const kxdriver::SQLProgressTexts without({L"NUM", L"", L"OPEN", L"", L"", L"", L"", L"", L"", nullptr});
    // Without a lock list the entries are null pointers, not empty texts.
    for (const wchar_t* text : without.Table().sessionLock)
        EXPECT_EQ(text, nullptr);
}
