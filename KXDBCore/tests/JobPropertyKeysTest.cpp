// The keys the test-definition reader lets a job class take are the keys
// the class's SetProperty reads: a key the list lacks would be refused in
// test files, a key it has in excess would reach a job that ignores it.
#include "DBCoreTestUtil.h"

#include "KXSQLFileXact.h"
#include "KXSQLStatementXact.h"
#include "KXSQLXact.h"
#include "KXUserXact.h"
#include "TestDefinitionReader.h"

#include <memory>
#include <regex>
#include <set>

namespace {

std::unique_ptr<CXact> Create(const std::string& className)
{
    wxObject* object = wxCreateDynamicObject(wxString::FromUTF8(className));
    CXact* job = wxDynamicCast(object, CXact);
    if (!job)
        delete object;
    return std::unique_ptr<CXact>(job);
}

// The row limit, which storing replaces by the configured one.
int RowLimit(CXact& job)
{
    if (auto* j = dynamic_cast<CSQLXact*>(&job))
        return j->GetMaxRowCount();
    if (auto* j = dynamic_cast<CSQLStatementXact*>(&job))
        return j->GetMaxRowCount();
    if (auto* j = dynamic_cast<CPrepareSQLXact*>(&job))
        return j->GetMaxRowCount();
    if (auto* j = dynamic_cast<CExecutePreparedSQLXact*>(&job))
        return j->GetMaxRowCount();
    if (auto* j = dynamic_cast<CSQLFileXact*>(&job))
        return j->GetMaxRowCount();
    return 0;
}

// What a property can change in a job: its stored form, its row limit and
// its prepared name (which a preparing statement job does not store).
std::string State(CXact& job)
{
    const int limit = RowLimit(job);
    return std::to_string(limit) + "\n" + job.GetPreparedSQLName().ToUTF8() + "\n" + Store(job);
}

// The element names of an archive text.
std::set<std::string> Tags(const std::string& text)
{
    std::set<std::string> tags;
    const std::regex tag("<([A-Za-z_][A-Za-z0-9_]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
        tags.insert((*it)[1]);
    return tags;
}

}  // namespace

TEST(JobPropertyKeys, TheReadersKeysAreWhatEachClassSetPropertyReads)
{
    const std::vector<std::string> classes = kxtestdef::KnownJobClasses();
    ASSERT_EQ(std::set<std::string>(classes.begin(), classes.end()),
              (std::set<std::string>{"CXact", "CUserXact", "CSQLXact", "CSQLStatementXact", "CPrepareSQLXact",
                                     "CExecutePreparedSQLXact", "CSQLFileXact"}));
    // Every key any list names, every archive key of the classes (the keys
    // the jobs store are the keys they are given by), and a few more.
    std::set<std::string> probes = {"QUERY", "BIND_PARAMETERS", "ELEMENT", "CHILDREN", "STATEMENT", "LATENCY"};
    for (const std::string& name : classes) {
        const std::vector<std::string>* keys = kxtestdef::JobPropertyKeys(name);
        ASSERT_NE(keys, nullptr) << name;
        probes.insert(keys->begin(), keys->end());
        std::unique_ptr<CXact> job = Create(name);
        ASSERT_TRUE(job) << name;
        const std::set<std::string> tags = Tags(Store(*job));
        probes.insert(tags.begin(), tags.end());
    }

    for (const std::string& name : classes) {
        SCOPED_TRACE(name);
        std::unique_ptr<CXact> fresh = Create(name);
        const std::string before = State(*fresh);
        std::set<std::string> taken;
        for (const std::string& probe : probes) {
            // In lower case: the jobs compare keys without regard to case.
            std::string lower = probe;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::unique_ptr<CXact> job = Create(name);
            KXString key = KXString::FromUTF8(lower.c_str()), value = L"7";
            job->SetProperty(key, value);
            if (State(*job) != before)
                taken.insert(probe);
        }
        const std::vector<std::string>* keys = kxtestdef::JobPropertyKeys(name);
        EXPECT_EQ(taken, std::set<std::string>(keys->begin(), keys->end()));
    }
    EXPECT_EQ(kxtestdef::JobPropertyKeys("CXact_Tran_New_Order_PostgreSQL"), nullptr);
}
