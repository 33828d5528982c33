// The order of the virtual operations, as libraries built apart see it:
// slot n of a probe compiled into its own library must run the operation
// listed n-th. A slot is called by its position in the object's virtual
// table (the ABI of this platform: the primary table, a member function
// taking the object as its first argument).
#include "SlotProbes.h"

#include "KXBenchmarkProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Calls a virtual function by its index alone. Nothing checks the signature, so R and the argument
// types must fit the operation listed for that slot. R matters even though callers drop the
// result: a class returned through a hidden address needs that address passed in the call.
template <class R, class Object, class... A>
R CallSlot(Object* object, size_t slot, A... args)
{
    using Fn = R (*)(Object*, A...);
    // The pointer to the primary table sits at the very start of the object, so the object's
    // address is read as a pointer to that table.
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// Pairs the name a probe should record with the call that triggers it. The std::function hides the
// differing signatures, so one vector can hold them all.
template <class Object>
struct Slot {
    const char* name;
    // The slot number arrives at call time; an entry's position in the list decides it, so moving
    // an entry changes the slot it tests.
    std::function<void(Object*, size_t)> call;
};

// Object cannot be deduced from the arguments, so callers name it after R. Null arguments need a
// typed cast, because a bare nullptr would deduce its own type instead of the parameter's pointer
// type.
template <class R, class Object, class... A>
Slot<Object> S(const char* name, A... args)
{
    // Arguments are captured by value. For a pointer only the address is copied, so its target
    // must live until ExpectOrder returns.
    return {name, [=](Object* o, size_t n) { CallSlot<R>(o, n, args...); }};
}

// Entry i is called through slot first + i. With first = 5, entry 2 of the driver list goes
// through slot 7 and must record "HandleError".
template <class Object>
void ExpectOrder(Object& probe, size_t first, const std::vector<Slot<Object>>& slots)
{
    for (size_t i = 0; i < slots.size(); ++i) {
        // Clearing the record keeps a slot that records nothing from passing on the name left by
        // the previous call.
        probe.m_pLastCall = "";
        slots[i].call(&probe, first + i);
        // The loop continues after a mismatch. An operation inserted in the middle therefore shows
        // up as a run of failures, and the first one marks where the order shifted.
        EXPECT_STREQ(probe.m_pLastCall, slots[i].name) << "slot " << first + i;
    }
}

}  // namespace

// The list is the binary contract: SetSQL, its 38th entry, belongs in slot 5 + 37 = 42. Adding,
// removing or moving an operation before it would renumber it and send separately built callers to
// the wrong function.
TEST(SlotOrder, DriverContractFollowsTheBaseThenTheStatementOperations)
{
    CSlotProbeDriver probe;
    typedef CSlotProbeDriver D;
    // These locals give the pointer parameters real targets. The entries hold their addresses, so
    // they stay in scope for the whole check.
    CError error;
    float read = 0, write = 0;
    CZRVMapStringToString properties;
    CBenchmarkProperties benchmarkProperties;
    CDBResultRow row;
    CZRVStringArray devices;
    // PrepareStatement gets the address of this 64-bit value, while FreeStatement and
    // SaveStatement get copies taken when the list is built, hence zero.
    __int64 handle = 0;
    BOOL ok = FALSE;
    const KXString text(L"T");
    // The toolkit's object base holds the first five slots (two for the
    // destructor, then class information and reference data).
    ExpectOrder<D>(probe, 5,
                   {
                       S<bool, D>("IsClusterDatabase"),
                       S<int, D>("GetNodeNumber"),
                       S<void, D>("HandleError", &error),
                       S<BOOL, D>("logon"),
                       S<BOOL, D>("Reconnect"),
                       S<BOOL, D>("Commit"),
                       S<void, D>("logoff"),
                       S<BOOL, D>("CancelQuery"),
                       S<BOOL, D>("PreBenchmark"),
                       S<BOOL, D>("PostBenchmark"),
                       S<BOOL, D>("PreIteration"),
                       S<BOOL, D>("PostIteration"),
                       S<BOOL, D>("PreUserSession", static_cast<CUserXact*>(nullptr)),
                       S<BOOL, D>("PostUserSession"),
                       S<int, D>("SetNode"),
                       S<BOOL, D>("IgnoreError"),
                       S<BOOL, D>("DeadlockError"),
                       S<BOOL, D>("ReconnectError"),
                       S<BOOL, D>("CheckBenchmarkObjects", static_cast<CBenchmarkObjectArray*>(nullptr), 0),
                       S<BOOL, D>("PerformCheckpoint"),
                       S<BOOL, D>("DynamicSQL", static_cast<CXact*>(nullptr)),
                       S<BOOL, D>("IsDDL", text),
                       S<BOOL, D>("Flush"),
                       S<void, D>("CollectStatistics"),
                       S<void, D>("ProcessStatistics", static_cast<CTestRunHistory*>(nullptr)),
                       S<BOOL, D>("CheckDumpFolder", text, text),
                       S<BOOL, D>("CheckBenchmarkObjectRows", static_cast<CBenchmarkObjectArray*>(nullptr)),
                       S<HRESULT, D, float*, float*>("PerformanceProbe", &read, &write),
                       S<BOOL, D, CZRVMapStringToString*>("GetServerProperties", &properties),
                       S<BOOL, D>("UpdateBenchmarkObjectStatistics", static_cast<CBenchmarkObjectArray*>(nullptr)),
                       S<BOOL, D>("DropTable", text),
                       S<BOOL, D>("CreateHistoryTable", text, 1),
                       S<BOOL, D>("CreateBackupTable", text, text),
                       S<BOOL, D>("CreateTableFromBackup", text),
                       S<BOOL, D>("TableBackupExist", text),
                       S<BOOL, D>("DropTableBackup", text),
                       S<BOOL, D, const wchar_t*, CBenchmarkProperties*>("GetBenchmarkProperties", L"T",
                                                                          &benchmarkProperties),
                       S<void, D>("SetSQL", L"SELECT 1", static_cast<CBindParameterArray*>(nullptr)),
                       S<KXString, D>("GetSQL"),
                       S<void, D>("CloseSQL"),
                       S<int, D>("GetRows"),
                       S<int, D>("GetBytes"),
                       S<BOOL, D>("PrepareStatement", static_cast<CBindParameterArray*>(nullptr), &handle),
                       S<void, D>("FreeStatement", handle, static_cast<CBindParameterArray*>(nullptr)),
                       S<BOOL, D>("SaveStatement", text, handle, static_cast<CBindParameterArray*>(nullptr)),
                       S<void, D>("RemoveStatement", L"T"),
                       S<BOOL, D>("ExecuteNonQuery"),
                       S<BOOL, D>("ExecuteSQL", FALSE),
                       S<void, D>("CancelSQL"),
                       S<BOOL, D>("SQLCancelled"),
                       S<BOOL, D>("SQLErrored"),
                       S<KXString, D>("ErrorMessage"),
                       S<int, D>("SQLReturnedRows"),
                       S<bool, D>("FetchRow"),
                       S<bool, D, CDBResultRow*>("RetrieveOneRow", &row),
                       S<CProfileInfo*, D>("GetProfileInfo"),
                       S<BOOL, D>("Connect", static_cast<wxObject*>(nullptr)),
                       S<BOOL, D>("IsSyntaxCheckSuppored"),
                       S<KXString, D>("SQLSyntaxCheck", &ok),
                       S<int, D>("GetDBVersion"),
                       S<void, D, CZRVStringArray*>("GetMappingDevices", &devices),
                       S<BOOL, D>("TableExist", text),
                   });
}

// No inherited operations come first here, so numbering starts at 0: SetDriver is slot 0 and
// FetchRows slot 1.
TEST(SlotOrder, ResultViewsStartWithSetDriver)
{
    CSlotProbeResults probe;
    typedef CSlotProbeResults R;
    ExpectOrder<R>(probe, 0,
                   {
                       S<void, R>("SetDriver", static_cast<CDatabaseDriver*>(nullptr)),
                       S<void, R>("FetchRows", 3),
                   });
}

// A virtual destructor declared ahead of SetSeed would take the first two slots and push all four
// operations back.
TEST(SlotOrder, SeededGeneratorStartsWithSeedAndSkips)
{
    // The LL suffix makes the seed, starting row and end 64-bit arguments, while the skip count
    // stays an int. Without the suffix, deduction would build a call with a narrower argument.
    CSlotProbeRandGen probe;
    typedef CSlotProbeRandGen G;
    ExpectOrder<G>(probe, 0,
                   {
                       S<void, G>("SetSeed", 5LL),
                       S<void, G>("SetMaxSkips", 2),
                       S<void, G>("SetStartingRow", 7LL),
                       S<void, G>("SetRndEnd", 9LL),
                   });
}
