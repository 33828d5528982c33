// COracle8Column: one result column of the driver's current query. It
// describes itself, defines its output buffer by data type, completes each
// fetched value (LONG pieces, LOB and file contents, conversions) and gives
// the value as narrow text.
#pragma once

#include "KXTypes.h"

#include <oci.h>

class COracle8Column {
public:
    COracle8Column(short nColNumber, OCISvcCtx* pOCISvcCtx, OCIEnv* pOCIEnv, OCIStmt* pOCIStmt, OCIError* pOCIError);
    // Frees the descriptors, handles and buffers the column allocated.
    virtual ~COracle8Column();
    COracle8Column(const COracle8Column&) = delete;
    COracle8Column& operator=(const COracle8Column&) = delete;

    // Describes the column and defines its output; 0, an OCI status, or -1
    // for an object type or REF column.
    sb4 Define();
    // Completes the value of the fetched row; 0 or an OCI status.
    int FetchColumn(BOOL bLoadLOBData);
    // The value as narrow text; null when there is none.
    char* GetColumnData();
    // Reads type, name, size and precision from the column's descriptor.
    sb4 SetColInfo();

    char* ConvertDATE();
    char* ConvertNVARCHAR();
    char* ConvertBINARY(const char* szPieceWise, int nLen);

    const char* GetColName() const { return m_szColName; }
    const char* GetTypeName() const { return m_szTypeName; }
    ub4 GetDisplayLength() const { return m_ub4DisplayLength; }
    bool IsNull() const { return m_sb2Indicator < 0; }
    ub4 GetBytesRead() const { return m_ub4BytesRead; }
    ub2 GetDataType() const { return m_ub2DataType; }

    OCISvcCtx* m_pOCISvcCtx;
    OCIEnv* m_pOCIEnv;
    OCIError* m_pOCIError;
    OCIStmt* m_pOCIStmt;
    OCIStmt* m_pOCIStmtType;
    OCIDefine* m_pOCIDefine;
    OCILobLocator* m_pOCILob;
    OCIInterval* m_pIntervalYM;
    OCIInterval* m_pIntervalDS;
    char m_szColName[255];
    char m_szTypeName[255];
    char m_szSchemaName[255];
    char* m_pData;
    char* m_pDataAsString;
    short m_nColNumber;
    ub2 m_ub2Precision;
    ub2 m_ub2DataType;
    ub4 m_ub4FetchMode;
    ub4 m_ub4BytesRead;
    ub4 m_ub4MaxDataLen;
    ub4 m_ub4DisplayLength;
    sb2 m_sb2Indicator;

private:
    sb4 DefineBuffer(ub4 nBufferSize, sb4 nValueSize, ub2 nExternalType);
    sb4 DefineAddress(void* pAddress, sb4 nValueSize, ub2 nExternalType);
    sb4 AllocateDescriptor(void** ppDescriptor, ub4 nType);
    int FetchPieces(char* pPiece);
    int FetchLob(char* pPiece, BOOL bLoadLOBData);
    int FetchFile(char* pPiece, BOOL bLoadLOBData);
    int FetchInterval();
    // Reads the open LOB or file to its end; a failed read ends it.
    sword ReadLob(char* pPiece, BOOL bKeepData);
    void FreeDefine();
    void SetText(char* pText);
};
