/*
 * Describes one result column, gives OCI a place to put its value and turns what is fetched into
 * text. Define comes first and reads the type and size that the later switches depend on; after
 * each row fetch, FetchColumn finishes the value and GetColumnData hands out the pointer. m_pData
 * holds the defined buffer or the loaded content, m_pDataAsString the converted text, and both
 * belong to the column. LONG values arrive in pieces and LOBs through a locator, so FetchColumn
 * makes further OCI calls for them.
 */
#include "COracle8Column.h"

#include "OracleErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The most bytes asked for in one read of a LONG or LOB; FetchColumn's buffer has one byte more.
const ub4 kPieceBytes = 4000;
// The largest sb4, given as the value size when a LONG's length isn't known at define time.
const sb4 kUnboundedSize = 2147483647;
const ub4 kMaxNameBytes = 254;

// The caller owns the new[] copy. Exactly length bytes are copied, zero bytes included, so LOB
// content survives.
char* CopyText(const char* text, std::size_t length)
{
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Copies an 8-bit attribute text into a 255-byte member, terminated.
sword ReadName(OCIParam* pParam, ub4 nAttribute, char* pTarget, OCIError* pError)
{
    OraText* text = nullptr;
    ub4 length = 0;
    const sword status = OCIAttrGet(pParam, OCI_DTYPE_PARAM, &text, &length, nAttribute, pError);
    if (status != OCI_SUCCESS)
        return status;
    // OCI hands back a pointer and a length, not a terminated string. A 300-byte name is cut to
    // 254 bytes and its terminator goes to index 254, the last byte of the member.
    length = std::min(length, kMaxNameBytes);
    if (text)
        std::memcpy(pTarget, text, length);
    pTarget[text ? length : 0] = '\0';
    return OCI_SUCCESS;
}

}  // namespace

// The handles are only borrowed and nothing is allocated yet. Data type 0 matches no case in the
// destructor, so a column that was never defined frees no OCI object.
COracle8Column::COracle8Column(short nColNumber, OCISvcCtx* pOCISvcCtx, OCIEnv* pOCIEnv, OCIStmt* pOCIStmt,
                               OCIError* pOCIError)
    : m_pOCISvcCtx(pOCISvcCtx), m_pOCIEnv(pOCIEnv), m_pOCIError(pOCIError), m_pOCIStmt(pOCIStmt),
      m_pOCIStmtType(nullptr), m_pOCIDefine(nullptr), m_pOCILob(nullptr), m_pIntervalYM(nullptr),
      m_pIntervalDS(nullptr), m_szColName(), m_szTypeName(), m_szSchemaName(), m_pData(nullptr),
      m_pDataAsString(nullptr), m_nColNumber(nColNumber), m_ub2Precision(0), m_ub2DataType(0), m_ub4FetchMode(0),
      m_ub4BytesRead(0), m_ub4MaxDataLen(0), m_ub4DisplayLength(0), m_sb2Indicator(0)
{
}

COracle8Column::~COracle8Column()
{
    // The data type tells which descriptor or handle Define allocated. The descriptor type in each
    // free call must equal the one used there, so a new case in Define may need its partner here.
    switch (m_ub2DataType) {
    case SQLT_BFILEE:
        if (m_pOCILob)
            OCIDescriptorFree(m_pOCILob, OCI_DTYPE_FILE);
        FreeDefine();
        break;
    case SQLT_CLOB:
    case SQLT_BLOB:
        if (m_pOCILob)
            OCIDescriptorFree(m_pOCILob, OCI_DTYPE_LOB);
        FreeDefine();
        break;
    case SQLT_INTERVAL_YM:
        if (m_pIntervalYM)
            OCIDescriptorFree(m_pIntervalYM, OCI_DTYPE_INTERVAL_YM);
        break;
    case SQLT_INTERVAL_DS:
        if (m_pIntervalDS)
            OCIDescriptorFree(m_pIntervalDS, OCI_DTYPE_INTERVAL_DS);
        break;
    case SQLT_RSET:
        if (m_pOCIStmtType)
            OCIHandleFree(m_pOCIStmtType, OCI_HTYPE_STMT);
        FreeDefine();
        break;
    default:
        break;
    }
    delete[] m_pData;
    delete[] m_pDataAsString;
}

// OCI frees a statement's define handles along with the statement, so a column that calls this has
// to be destroyed before its statement handle.
void COracle8Column::FreeDefine()
{
    if (m_pOCIDefine)
        OCIHandleFree(m_pOCIDefine, OCI_HTYPE_DEFINE);
    m_pOCIDefine = nullptr;
}

// Returns 0, an OCI status, or -1 when no description came back. The statement must already be
// described, and OCI counts columns from 1.
sb4 COracle8Column::SetColInfo()
{
    OCIParam* param = nullptr;
    sword status = OCIParamGet(m_pOCIStmt, OCI_HTYPE_STMT, m_pOCIError, reinterpret_cast<void**>(&param),
                               static_cast<ub4>(m_nColNumber));
    if (status != OCI_SUCCESS)
        return status;
    if (!param)
        return -1;
    ub2 dataSize = 0;
    // Each later step runs only while status is good, so a failure falls through to the one place
    // that frees the descriptor.
    status = OCIAttrGet(param, OCI_DTYPE_PARAM, &m_ub2DataType, nullptr, OCI_ATTR_DATA_TYPE, m_pOCIError);
    if (status == OCI_SUCCESS)
        status = ReadName(param, OCI_ATTR_NAME, m_szColName, m_pOCIError);
    if (status == OCI_SUCCESS)
        status = OCIAttrGet(param, OCI_DTYPE_PARAM, &dataSize, nullptr, OCI_ATTR_DATA_SIZE, m_pOCIError);
    if (status == OCI_SUCCESS && m_ub2DataType == SQLT_NUM)
        status = OCIAttrGet(param, OCI_DTYPE_PARAM, &m_ub2Precision, nullptr, OCI_ATTR_PRECISION, m_pOCIError);
    if (status == OCI_SUCCESS && m_ub2DataType == SQLT_NTY) {
        status = ReadName(param, OCI_ATTR_TYPE_NAME, m_szTypeName, m_pOCIError);
        if (status == OCI_SUCCESS)
            status = ReadName(param, OCI_ATTR_SCHEMA_NAME, m_szSchemaName, m_pOCIError);
    }
    OCIDescriptorFree(param, OCI_DTYPE_PARAM);
    if (status != OCI_SUCCESS)
        return status;
    m_ub4MaxDataLen = dataSize;
    // These types take a fixed size in place of the described one. A timestamp gets 28, so Define
    // gives it a 30-byte buffer and a value size of 29.
    if (m_ub2DataType == SQLT_DAT || m_ub2DataType == SQLT_TIMESTAMP)
        m_ub4MaxDataLen = 28;
    else if (m_ub2DataType == SQLT_RDD)
        m_ub4MaxDataLen = 18;
    return 0;
}

// The buffer starts zeroed, and OCI writes into it on later fetches, so it must stay allocated
// while the statement is being fetched.
sb4 COracle8Column::DefineBuffer(ub4 nBufferSize, sb4 nValueSize, ub2 nExternalType)
{
    delete[] m_pData;
    m_pData = new char[nBufferSize]();
    m_pData[nBufferSize - 1] = '\0';
    return DefineAddress(m_pData, nValueSize, nExternalType);
}

sb4 COracle8Column::DefineAddress(void* pAddress, sb4 nValueSize, ub2 nExternalType)
{
    // OCI keeps the address of m_sb2Indicator, and of the locator members passed as pAddress, so
    // the object must not move in memory once it is defined.
    return OCIDefineByPos(m_pOCIStmt, &m_pOCIDefine, m_pOCIError, static_cast<ub4>(m_nColNumber), pAddress,
                          nValueSize, nExternalType, &m_sb2Indicator, nullptr, nullptr, m_ub4FetchMode);
}

sb4 COracle8Column::AllocateDescriptor(void** ppDescriptor, ub4 nType)
{
    return OCIDescriptorAlloc(m_pOCIEnv, ppDescriptor, nType, 0, nullptr);
}

sb4 COracle8Column::Define()
{
    const sb4 info = SetColInfo();
    if (info != 0)
        return info;
    sb4 status = 0;
    switch (m_ub2DataType) {
    case SQLT_CHR:
    case SQLT_TIMESTAMP:
    case SQLT_AFC:
        // A described size of 0 would leave no room for text, so the type's default applies.
        // Otherwise a VARCHAR2(10) gets a 12-byte buffer and a value size of 11, terminator
        // included. ConvertNVARCHAR relies on the "plus two".
        if (m_ub4MaxDataLen == 0)
            m_ub4MaxDataLen = m_ub2DataType == SQLT_AFC ? 2000 : 4000;
        return DefineBuffer(m_ub4MaxDataLen + 2, static_cast<sb4>(m_ub4MaxDataLen + 1), SQLT_STR);
    case SQLT_NUM:
        // OCI converts the number to text. Precision 0 means that none was declared, and such a
        // number gets the wider buffer.
        return m_ub2Precision ? DefineBuffer(40, 39, SQLT_STR) : DefineBuffer(256, 255, SQLT_STR);
    case SQLT_LNG:
        // With dynamic fetch the row fetch stops at this column and FetchPieces collects the
        // value. FetchColumn also tells the two kinds apart by this mode.
        m_ub4FetchMode = OCI_DYNAMIC_FETCH;
        if (m_ub4MaxDataLen != 0)
            return DefineBuffer(m_ub4MaxDataLen + 2, static_cast<sb4>(m_ub4MaxDataLen + 1), SQLT_LNG);
        return DefineAddress(nullptr, kUnboundedSize, SQLT_LNG);
    case SQLT_RID:
    case SQLT_RDD:
        return DefineBuffer(19, 19, SQLT_STR);
    case SQLT_DAT:
        // Asks for Oracle's seven-byte date form, which ConvertDATE decodes.
        return DefineBuffer(8, 7, SQLT_DAT);
    case SQLT_BIN:
        // Raw bytes come as hexadecimal text, two digits each: RAW(16) needs 32 digits and a
        // terminator, so the value size is 33 and the buffer 34.
        return DefineBuffer(2 * m_ub4MaxDataLen + 2, static_cast<sb4>(2 * m_ub4MaxDataLen + 1), SQLT_STR);
    case SQLT_LBI:
        m_ub4FetchMode = OCI_DYNAMIC_FETCH;
        return DefineAddress(nullptr, kUnboundedSize, SQLT_STR);
    case SQLT_LAB:
        return DefineBuffer(256, static_cast<sb4>(std::min<ub4>(m_ub4MaxDataLen, 255)), SQLT_LAB);
    case SQLT_NTY:
    case SQLT_REF:
        // Object and reference columns are not supported, and Define fails for them.
        return -1;
    case SQLT_CLOB:
    case SQLT_BLOB:
        status = AllocateDescriptor(reinterpret_cast<void**>(&m_pOCILob), OCI_DTYPE_LOB);
        // OCI takes the address of the locator pointer, so the descriptor must be allocated before
        // the define.
        return status != OCI_SUCCESS ? status : DefineAddress(&m_pOCILob, -1, m_ub2DataType);
    case SQLT_BFILEE:
        status = AllocateDescriptor(reinterpret_cast<void**>(&m_pOCILob), OCI_DTYPE_FILE);
        return status != OCI_SUCCESS ? status : DefineAddress(&m_pOCILob, -1, SQLT_BFILEE);
    case SQLT_RSET:
        status = OCIHandleAlloc(m_pOCIEnv, reinterpret_cast<void**>(&m_pOCIStmtType), OCI_HTYPE_STMT, 0, nullptr);
        return status != OCI_SUCCESS ? status : DefineAddress(&m_pOCIStmtType, 0, SQLT_RSET);
    case SQLT_INTERVAL_YM:
        status = AllocateDescriptor(reinterpret_cast<void**>(&m_pIntervalYM), OCI_DTYPE_INTERVAL_YM);
        return status != OCI_SUCCESS ? status : DefineAddress(&m_pIntervalYM, -1, SQLT_INTERVAL_YM);
    case SQLT_INTERVAL_DS:
        status = AllocateDescriptor(reinterpret_cast<void**>(&m_pIntervalDS), OCI_DTYPE_INTERVAL_DS);
        return status != OCI_SUCCESS ? status : DefineAddress(&m_pIntervalDS, -1, SQLT_INTERVAL_DS);
    default:
        // Any other type is left undefined without an error; its GetColumnData gives null.
        return 0;
    }
}

int COracle8Column::FetchColumn(BOOL bLoadLOBData)
{
    // The row fetch has already filled the buffer, so the lengths start at the maximum and the
    // cases below refine them. Piecewise columns count their own bytes.
    if (m_ub4FetchMode == OCI_DEFAULT) {
        m_ub4BytesRead = m_ub4MaxDataLen;
        m_ub4DisplayLength = m_ub4BytesRead;
    }
    char piece[kPieceBytes + 1];
    switch (m_ub2DataType) {
    case SQLT_AFC:
    case SQLT_CHR:
    case SQLT_TIMESTAMP:
        if (IsNull())
            m_ub4BytesRead = 0;
        else if (m_pData)
            ConvertNVARCHAR();
        return 0;
    case SQLT_NUM:
    case SQLT_BIN:
        if (IsNull())
            m_ub4BytesRead = 0;
        else if (m_pData)
            m_ub4BytesRead = m_ub4DisplayLength = static_cast<ub4>(std::strlen(m_pData));
        return 0;
    case SQLT_DAT:
        if (IsNull()) {
            m_ub4BytesRead = 0;
        } else {
            m_ub4BytesRead = 7;
            ConvertDATE();
        }
        return 0;
    case SQLT_LNG:
    case SQLT_LBI:
        return FetchPieces(piece);
    case SQLT_CLOB:
    case SQLT_BLOB:
        return FetchLob(piece, bLoadLOBData);
    case SQLT_BFILEE:
        return FetchFile(piece, bLoadLOBData);
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        return IsNull() ? 0 : FetchInterval();
    default:
        return 0;
    }
}

// Runs OCI's piecewise loop: ask which define wants data, offer the buffer, and fetch again to
// have it filled. Each fetch here continues the current row and does not move to the next one.
int COracle8Column::FetchPieces(char* pPiece)
{
    std::memset(pPiece, 0, kPieceBytes + 1);
    SetText(nullptr);
    m_ub4BytesRead = 0;
    m_sb2Indicator = 0;
    sword status = OCI_SUCCESS;
    for (;;) {
        void* define = nullptr;
        ub4 type = 0, iteration = 0, index = 0;
        ub1 direction = 0, piece = 0;
        status = OCIStmtGetPieceInfo(m_pOCIStmt, m_pOCIError, &define, &type, &direction, &iteration, &index, &piece);
        if (!ora::Succeeded(status))
            break;
        // The pieces of a later LONG column of the row are that column's.
        if (define != m_pOCIDefine) {
            status = OCI_SUCCESS;
            break;
        }
        ub4 length = kPieceBytes;
        status = OCIStmtSetPieceInfo(define, type, m_pOCIError, pPiece, &length, piece, nullptr, nullptr);
        if (!ora::Succeeded(status))
            break;
        status = OCIStmtFetch(m_pOCIStmt, m_pOCIError, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
        bool more = false;
        if (status == OCI_ERROR) {
            sb4 code = 0;
            OCIErrorGet(m_pOCIError, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR);
            // Error 1405 means the value is NULL, which is a result and not a failure. Error 1406
            // means truncation: that piece is dropped and the loop ends with success.
            if (code == 1405) {
                m_sb2Indicator = -1;
                return 0;
            }
            if (code != 1406)
                return status;
            length = 0;
            status = OCI_SUCCESS;
        } else {
            // What remains here is normally OCI_NEED_DATA: the buffer was filled and more pieces
            // follow.
            more = status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO && status != OCI_NO_DATA;
        }
        if (length > 0) {
            // Only the first piece of a LONG is kept, while the byte count covers them all. 10000
            // bytes arriving as 4000, 4000 and 2000 leave 4000 in m_pData and in
            // m_ub4DisplayLength, and 10000 in m_ub4BytesRead.
            if (m_ub2DataType == SQLT_LNG && m_ub4BytesRead == 0) {
                delete[] m_pData;
                m_pData = CopyText(pPiece, length);
                m_ub4DisplayLength = length;
            }
            m_ub4BytesRead += length;
        }
        if (!more)
            break;
    }
    // Only values up to 255 bytes get converted text. For a longer LONG RAW GetColumnData returns
    // null, though both lengths are set.
    if (m_ub4BytesRead <= 255)
        ConvertBINARY(pPiece, static_cast<int>(m_ub4BytesRead));
    if (m_ub2DataType == SQLT_LBI)
        m_ub4DisplayLength = m_ub4BytesRead;
    return status;
}

sword COracle8Column::ReadLob(char* pPiece, BOOL bKeepData)
{
    std::string data;
    // An amount of 0 asks OCI to stream to the end of the LOB, returning OCI_NEED_DATA as long as
    // more follows. The offset 1 is the first position.
    ub4 amount = 0;
    sword status = OCI_NEED_DATA;
    while (status == OCI_NEED_DATA) {
        status = OCILobRead(m_pOCISvcCtx, m_pOCIError, m_pOCILob, &amount, 1, pPiece, kPieceBytes, nullptr, nullptr, 0,
                            0);
        if (status == OCI_NO_DATA)
            status = OCI_SUCCESS;
        else if (!ora::Succeeded(status) && status != OCI_NEED_DATA)
            return status;
        if (bKeepData && amount > 0)
            data.append(pPiece, amount);
        // Counted even when the content isn't kept, so a caller can learn the size without loading
        // the data.
        m_ub4BytesRead += amount;
    }
    if (bKeepData) {
        delete[] m_pData;
        // An empty LOB gives an empty string here, not null.
        m_pData = CopyText(data.data(), data.size());
    }
    return status;
}

int COracle8Column::FetchLob(char* pPiece, BOOL bLoadLOBData)
{
    std::memset(pPiece, 0, kPieceBytes + 1);
    m_ub4BytesRead = 0;
    // The previous row's content goes first, so a NULL or a failed open can't show it again.
    delete[] m_pData;
    m_pData = nullptr;
    if (IsNull())
        return 0;
    sword status = OCILobOpen(m_pOCISvcCtx, m_pOCIError, m_pOCILob, OCI_LOB_READONLY);
    if (!ora::Succeeded(status))
        return status;
    const sword read = ReadLob(pPiece, bLoadLOBData);
    // The LOB is closed even after a failed read, and the read's error takes precedence over the
    // close's result.
    status = OCILobClose(m_pOCISvcCtx, m_pOCIError, m_pOCILob);
    return ora::Succeeded(read) ? status : read;
}

int COracle8Column::FetchFile(char* pPiece, BOOL bLoadLOBData)
{
    m_ub4BytesRead = 0;
    if (IsNull())
        return 0;
    std::memset(pPiece, 0, kPieceBytes + 1);
    boolean exists = 0;
    if (OCILobFileExists(m_pOCISvcCtx, m_pOCIError, m_pOCILob, &exists) == OCI_ERROR)
        return -1;
    m_sb2Indicator = 0;
    if (!exists) {
        // A locator whose file doesn't exist is reported as a NULL value, not as an error.
        m_sb2Indicator = -1;
        return 0;
    }
    if (OCILobFileOpen(m_pOCISvcCtx, m_pOCIError, m_pOCILob, OCI_FILE_READONLY) == OCI_ERROR)
        return -1;
    delete[] m_pData;
    m_pData = nullptr;
    const sword read = ReadLob(pPiece, bLoadLOBData);
    if (read == OCI_ERROR) {
        // A session may hold only a limited number of open files, so a failed read must close this
        // one too.
        OCILobFileClose(m_pOCISvcCtx, m_pOCIError, m_pOCILob);
        return -1;
    }
    const sword status = OCILobFileClose(m_pOCISvcCtx, m_pOCIError, m_pOCILob);
    return ora::Succeeded(read) ? status : read;
}

int COracle8Column::FetchInterval()
{
    OCIInterval* interval = m_ub2DataType == SQLT_INTERVAL_YM ? m_pIntervalYM : m_pIntervalDS;
    char text[kPieceBytes];
    size_t length = 0;
    const sword status = OCIIntervalToText(m_pOCIEnv, m_pOCIError, interval, 0, 0, reinterpret_cast<OraText*>(text),
                                           sizeof text, &length);
    // The length is passed on because the conversion reports it separately; ConvertBINARY adds the
    // terminator.
    if (status == OCI_SUCCESS)
        ConvertBINARY(text, static_cast<int>(length));
    return status;
}

// The types listed are those shown through their converted text; the rest use m_pData. The pointer
// stays the column's own, and the next fetch may overwrite or free it.
char* COracle8Column::GetColumnData()
{
    switch (m_ub2DataType) {
    case SQLT_DAT:
    case SQLT_AFC:
    case SQLT_LBI:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        return m_pDataAsString;
    default:
        return m_pData;
    }
}

// Takes ownership of pText, which must come from new[]; null just clears the old text.
void COracle8Column::SetText(char* pText)
{
    delete[] m_pDataAsString;
    m_pDataAsString = pText;
}

char* COracle8Column::ConvertDATE()
{
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    SetText(nullptr);
    if (!m_pData)
        return nullptr;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(m_pData);
    // Century and year are stored plus 100, and hour, minute and second plus 1. The bytes 120,
    // 124, 3, 15, 14, 31, 1 give "15-MAR-2024 13:30:00".
    const int year = std::abs(d[0] - 100) * 100 + std::abs(d[1] - 100);
    const int month = d[2], day = d[3], hour = d[4] - 1, minute = d[5] - 1, second = d[6] - 1;
    char text[64];
    // The check keeps the index inside kMonths; a month outside 1 to 12 is written as INV.
    if (month >= 1 && month <= 12)
        std::snprintf(text, sizeof text, "%d-%s-%d %d:%02d:%02d", day, kMonths[month - 1], year, hour, minute, second);
    else
        std::snprintf(text, sizeof text, "%d-INV-%d %d:%02d:%02d", day, year, hour, minute, second);
    const std::size_t length = std::strlen(text);
    SetText(CopyText(text, length));
    m_ub4DisplayLength = static_cast<ub4>(length);
    return m_pDataAsString;
}

char* COracle8Column::ConvertBINARY(const char* szPieceWise, int nLen)
{
    SetText(nullptr);
    // Stops at the first zero byte and reads no further than nLen: with nLen 5 and a zero as third
    // byte, two characters remain. Null or empty input gives an empty string, not null.
    const std::size_t length = szPieceWise && nLen > 0 ? strnlen(szPieceWise, static_cast<std::size_t>(nLen)) : 0;
    SetText(CopyText(szPieceWise ? szPieceWise : "", length));
    m_ub4DisplayLength = static_cast<ub4>(length);
    return m_pDataAsString;
}

char* COracle8Column::ConvertNVARCHAR()
{
    m_ub4DisplayLength = 0;
    SetText(nullptr);
    if (!m_pData)
        return nullptr;
    // A first byte other than zero means ordinary narrow text, which is copied whole. A zero is
    // taken as the high byte of a two-byte character, or as the end of an empty value.
    if (m_pData[0] != '\0') {
        SetText(CopyText(m_pData, std::strlen(m_pData)));
        return m_pDataAsString;
    }
    // Two-byte characters, high byte first, up to a zero character or the
    // end of the value buffer (its size is the described size plus two).
    const ub4 bufferBytes = m_ub4MaxDataLen + 2;
    std::string text;
    // The bound keeps both bytes of a pair inside the buffer.
    for (ub4 i = 0; i + 1 < bufferBytes; i += 2) {
        if (m_pData[i] == '\0' && m_pData[i + 1] == '\0')
            break;
        // Only the low byte is kept: 00 41 00 42 00 00 becomes "AB".
        text += m_pData[i + 1];
    }
    while (!text.empty() && static_cast<signed char>(text.back()) <= 32)
        text.pop_back();
    // An empty value, or one of blanks alone, ends here with no converted text and a display
    // length of 0.
    if (text.empty())
        return nullptr;
    SetText(CopyText(text.data(), text.size()));
    m_ub4DisplayLength = static_cast<ub4>(text.size());
    return m_pDataAsString;
}
