/*
 * Runs the Payment transaction through one of two stored procedures, which find the customer by ID
 * or by last name. PrepareStatements prepares both calls and binds them to the same members, so
 * Execute only loads the drawn input, chooses a statement and runs it once. ResetOutputs must come
 * before the call, because the members keep the previous payment's values and a customer that is
 * not found may leave them untouched. Afterwards Execute measures the returned text for the byte
 * count, and WriteResults prints the members if output is wanted.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_ORA8.h"

#include "COracle8Driver.h"

#include <cstdio>
#include <cstring>

namespace {

const sb4 kLong = sizeof(long);

// Each placeholder here needs a bind of the same name in Bind, or the call fails when executed.
// The date travels as text and the server converts it; YY takes the current century, so 03/15/24
// is read as 15 March 2024 during the 2000s.
const char kCall[] =
    "BEGIN %s (:w_id, :d_id, :c_w_id, :c_d_id, :c_id, :byln, :h_amount, :c_last, :w_street_1, :w_street_2, "
    ":w_city, :w_state, :w_zip, :d_street_1, :d_street_2, :d_city, :d_state, :d_zip, :c_first, :c_middle, "
    ":c_street_1, :c_street_2, :c_city, :c_state, :c_zip, :c_phone, :c_since_base, :c_credit, :c_credit_lim, "
    ":c_discount, :c_balance, :c_data, :retry, TO_DATE(:cr_date,'mm/dd/YY')); END; ";

std::string CallText(const char* procedure)
{
    // Replacing %s frees two characters, so with the 32 spare bytes a name of up to 34 characters
    // fits; C_SP_Payment_Name has 17.
    char text[sizeof kCall + 32];
    std::snprintf(text, sizeof text, kCall, procedure);
    return text;
}

}  // namespace

// The credit limit and discount indicators start at -1, OCI's mark for NULL, the same state
// ResetOutputs restores before each run.
CXact_Tran_Payment_ORA8::CXact_Tran_Payment_ORA8()
    : CTPCC_Tran_Base_ORA8(1), m_lW_ID(0), m_lD_ID(0), m_lC_W_ID(0), m_lC_D_ID(0), m_lC_ID(0), m_lByName(0),
      m_fH_Amount(0), m_szC_LastRet(), m_szW_Street_1(), m_szW_Street_2(), m_szW_City(), m_szW_State(), m_szW_Zip(),
      m_szD_Street_1(), m_szD_Street_2(), m_szD_City(), m_szD_State(), m_szD_Zip(), m_szC_First(), m_szC_Middle(),
      m_szC_Street_1(), m_szC_Street_2(), m_szC_City(), m_szC_State(), m_szC_Zip(), m_szC_Phone(), m_szC_Since(),
      m_szC_Credit(), m_fC_Credit_Lim(0), m_nC_Credit_Limindp(-1), m_fC_Discount(0), m_nC_Discountindp(-1),
      m_fC_Balance(0), m_szScreen_Data(), m_lRetry(0), m_szH_Date()
{
}

// Used for both variants, which differ only in the procedure name. Inputs and outputs are bound
// alike, by address, so the buffers must outlive the statements and Execute can change the input
// simply by assigning to the members.
bool CXact_Tran_Payment_ORA8::Bind(CKXOraStatement& s, const wchar_t* szError)
{
    // SQLT_STR is null-terminated text, and the size includes the terminator. The caller passes
    // the size because inside the lambda the array is only a pointer, and sizeof would give the
    // pointer's size.
    auto text = [&s](const char* name, char* buffer, sb4 size) { return s.BindByName(name, buffer, size, SQLT_STR); };
    // All bind calls in the braced list run before Group checks their results, so one failure does
    // not keep the later ones from being made.
    return Group({s.BindByName(":w_id", &m_lW_ID, kLong, SQLT_INT), s.BindByName(":d_id", &m_lD_ID, kLong, SQLT_INT),
                  s.BindByName(":c_w_id", &m_lC_W_ID, kLong, SQLT_INT),
                  s.BindByName(":c_d_id", &m_lC_D_ID, kLong, SQLT_INT),
                  s.BindByName(":c_id", &m_lC_ID, kLong, SQLT_INT), s.BindByName(":byln", &m_lByName, kLong, SQLT_INT),
                  s.BindByName(":h_amount", &m_fH_Amount, sizeof m_fH_Amount, SQLT_FLT),
                  text(":c_last", m_szC_LastRet, sizeof m_szC_LastRet),
                  text(":w_street_1", m_szW_Street_1, sizeof m_szW_Street_1),
                  text(":w_street_2", m_szW_Street_2, sizeof m_szW_Street_2),
                  text(":w_city", m_szW_City, sizeof m_szW_City), text(":w_state", m_szW_State, sizeof m_szW_State),
                  text(":w_zip", m_szW_Zip, sizeof m_szW_Zip),
                  text(":d_street_1", m_szD_Street_1, sizeof m_szD_Street_1),
                  text(":d_street_2", m_szD_Street_2, sizeof m_szD_Street_2),
                  text(":d_city", m_szD_City, sizeof m_szD_City), text(":d_state", m_szD_State, sizeof m_szD_State),
                  text(":d_zip", m_szD_Zip, sizeof m_szD_Zip), text(":c_first", m_szC_First, sizeof m_szC_First),
                  text(":c_middle", m_szC_Middle, sizeof m_szC_Middle),
                  text(":c_street_1", m_szC_Street_1, sizeof m_szC_Street_1),
                  text(":c_street_2", m_szC_Street_2, sizeof m_szC_Street_2),
                  text(":c_city", m_szC_City, sizeof m_szC_City), text(":c_state", m_szC_State, sizeof m_szC_State),
                  text(":c_zip", m_szC_Zip, sizeof m_szC_Zip), text(":c_phone", m_szC_Phone, sizeof m_szC_Phone),
                  s.BindByName(":c_since_base", m_szC_Since, sizeof m_szC_Since, SQLT_DAT),
                  text(":c_credit", m_szC_Credit, sizeof m_szC_Credit),
                  s.BindByName(":c_credit_lim", &m_fC_Credit_Lim, sizeof m_fC_Credit_Lim, SQLT_FLT,
                               &m_nC_Credit_Limindp),
                  s.BindByName(":c_discount", &m_fC_Discount, sizeof m_fC_Discount, SQLT_FLT, &m_nC_Discountindp),
                  s.BindByName(":c_balance", &m_fC_Balance, sizeof m_fC_Balance, SQLT_FLT),
                  text(":c_data", m_szScreen_Data, sizeof m_szScreen_Data),
                  s.BindByName(":retry", &m_lRetry, kLong, SQLT_INT),
                  text(":cr_date", m_szH_Date, sizeof m_szH_Date)},
                 szError);
}

// Both variants are prepared up front, since each run's input decides which one is needed. The &&
// chain stops at the first failure, and a statement is bound only after it has been prepared.
BOOL CXact_Tran_Payment_ORA8::PrepareStatements()
{
    szSQL1 = CallText("C_SP_Payment_ID");
    szSQL2 = CallText("C_SP_Payment_Name");
    return Prepare(m_pStmtByID, szSQL1, L"Error in Statement ByID OCIHandleAlloc call",
                   L"Error in Statement ByID OCIStmtPrepare call") &&
           Bind(m_pStmtByID, L"Error in Statement ByID OCIBindByName call") &&
           Prepare(m_pStmtByName, szSQL2, L"Error in Statement ByName OCIHandleAlloc call",
                   L"Error in Statement ByName OCIStmtPrepare call") &&
           Bind(m_pStmtByName, L"Error in Statement ByName OCIBindByName call");
}

// Releases the two statements PrepareStatements sets up; a statement added there needs its Free
// here.
void CXact_Tran_Payment_ORA8::FreeStatements()
{
    m_pStmtByID.Free();
    m_pStmtByName.Free();
}

// Puts the outputs back to empty so that nothing from the last payment is counted or printed
// again. m_szC_LastRet is left out because Execute refills it with the drawn name.
void CXact_Tran_Payment_ORA8::ResetOutputs()
{
    // An empty first character is enough, as the text is later read only up to its terminator.
    for (char* text : {m_szW_Street_1, m_szW_Street_2, m_szW_City, m_szW_State, m_szW_Zip, m_szD_Street_1,
                       m_szD_Street_2, m_szD_City, m_szD_State, m_szD_Zip, m_szC_First, m_szC_Middle, m_szC_Street_1,
                       m_szC_Street_2, m_szC_City, m_szC_State, m_szC_Zip, m_szC_Phone, m_szC_Credit, m_szScreen_Data})
        text[0] = '\0';
    // A zero first byte marks the date as not returned; Execute tests for it when it counts bytes.
    m_szC_Since[0] = 0;
    m_fC_Credit_Lim = 0;
    m_nC_Credit_Limindp = -1;
    m_fC_Discount = 0;
    m_nC_Discountindp = -1;
    m_fC_Balance = 0;
    m_lRetry = 0;
}

BOOL CXact_Tran_Payment_ORA8::Execute()
{
    // Done before Start, so a failed start also leaves no old results behind.
    ResetOutputs();
    TPCC_PAYMENT_INPUT in;
    if (!Start(&CTPCCInputs::DrawPayment, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_W_ID = in.m_lC_W_ID;
    m_lC_D_ID = in.m_lC_D_ID;
    m_lC_ID = in.m_lC_ID;
    m_lByName = in.m_lByName;
    m_fH_Amount = in.m_fH_Amount;
    m_szC_Last = in.m_szC_Last;
    // The statements are bound to this buffer, so the name has to be copied here for a search by
    // last name. A name longer than the buffer is cut and still terminated.
    std::snprintf(m_szC_LastRet, sizeof m_szC_LastRet, "%s", m_szC_Last.c_str());
    // Copies as many bytes as the member holds, so the input's date array must be at least that
    // long. The text has to be in the month/day/year form that TO_DATE expects in kCall.
    std::memcpy(m_szH_Date, in.m_szH_Date, sizeof m_szH_Date);

    // Any non-zero m_lByName selects the search by name. The reference uses the prepared statement
    // itself, with its binds, and makes no copy.
    CKXOraStatement& call = m_lByName ? m_pStmtByName : m_pStmtByID;
    // The argument 1 runs the PL/SQL block a single time.
    const sword status = call.Execute(1);
    if (NoData(status)) {
        // A customer that does not exist is a warning, not a failure: the
        // payment counts as done and shows what it has.
        KXString text;
        // The casts are needed because %d expects an int, while a long can be wider on some
        // platforms. The warning names the key that was searched for, the last name or the
        // customer number.
        if (m_lByName)
            text.Format(L"Customer with warehouse = %d, district = %d and last name = '%s' could not be found.",
                        static_cast<int>(m_lC_W_ID), static_cast<int>(m_lC_D_ID), m_szC_LastRet);
        else
            text.Format(L"Customer with warehouse = %d, district = %d and customer = %d could not be found.",
                        static_cast<int>(m_lC_W_ID), static_cast<int>(m_lC_D_ID), static_cast<int>(m_lC_ID));
        m_pOra->HandleWarningMsg(text, FALSE);
    } else if (KXC_OraFailed(status)) {
        // No-data statuses were handled above, so only real errors get here; the method then
        // leaves before the response time, row count and byte count are set.
        return Stop(m_lByName ? L"Payment : Statement ByName OCIStmtExecute" : L"Payment : Statement ByID OCIStmtExecute",
                    status);
    }

    // Reached after a successful call and also after the missing-customer warning, so both are
    // timed and count as one row.
    m_Timer.SetResponseTime();
    m_nRows = 1;
    // The total is this fixed 20 plus the length of each text, without terminators, plus 7 for a
    // date. A 9-character last name with all other texts empty gives 29, or 36 if the customer's
    // date came back.
    size_t bytes = 20;
    for (const char* text : {m_szC_LastRet, m_szW_Street_1, m_szW_Street_2, m_szW_City, m_szW_State, m_szW_Zip,
                             m_szD_Street_1, m_szD_Street_2, m_szD_City, m_szD_State, m_szD_Zip, m_szC_First,
                             m_szC_Middle, m_szC_Street_1, m_szC_Street_2, m_szC_City, m_szC_State, m_szC_Zip,
                             m_szC_Phone, m_szC_Credit, m_szScreen_Data})
        bytes += std::strlen(text);
    // An Oracle DATE is 7 bytes long, and its first byte is never 0 in a stored date of our era.
    if (m_szC_Since[0] != 0)
        bytes += 7;
    m_nBytes = static_cast<__int64>(bytes);
    if (OutputResults())
        WriteResults();
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}

void CXact_Tran_Payment_ORA8::WriteResults()
{
    char since[16];
    // Converted first because the table below holds a pointer to this local buffer, which must
    // contain the text by the time the loop prints it.
    cvtdmy(m_szC_Since, since, sizeof since);
    std::wostream& out = Out();
    out << m_lByName << L"  " << std::endl;
    out << L"C_ID " << m_lC_ID << std::endl;
    out << L"C_D_ID " << m_lC_D_ID << std::endl;
    out << L"C_W_ID " << m_lC_W_ID << std::endl;
    out << L"C_FIRST " << m_szC_First << std::endl;
    out << L"C_MIDDLE " << m_szC_Middle << std::endl;
    out << L"C_LAST " << m_szC_LastRet << std::endl;
    // Pairs each label with its buffer, so the order of the entries is the order of the printed
    // lines. The values are narrow text, which the wide stream widens character by character.
    const struct {
        const wchar_t* label;
        const char* value;
    } texts[] = {
        {L"W_S1 ", m_szW_Street_1}, {L"W_S2 ", m_szW_Street_2},  {L"W_CITY ", m_szW_City},
        {L"W_STATE ", m_szW_State}, {L"W_ZIP ", m_szW_Zip},      {L"D_S1 ", m_szD_Street_1},
        {L"D_S2 ", m_szD_Street_2}, {L"D_CITY ", m_szD_City},    {L"D_STATE ", m_szD_State},
        {L"D_ZIP ", m_szD_Zip},     {L"C_S1 ", m_szC_Street_1},  {L"C_S2 ", m_szC_Street_2},
        {L"C_CITY ", m_szC_City},   {L"C_STATE ", m_szC_State},  {L"C_ZIP ", m_szC_Zip},
        {L"C_PHONE ", m_szC_Phone}, {L"C_SINCE ", since},        {L"C_CREDIT ", m_szC_Credit},
    };
    for (const auto& t : texts)
        out << t.label << t.value << std::endl;
    out << L"C_CREDIT_LIM " << static_cast<double>(m_fC_Credit_Lim) << std::endl;
    out << L"C_DISCOUNT " << static_cast<double>(m_fC_Discount) << std::endl;
    out << L"C_BALANCE " << static_cast<double>(m_fC_Balance) << std::endl;
    out << L"C_SDATA" << m_szScreen_Data << std::endl;
    out << std::endl;
}
