/* Oracle Call Interface: the declarations this system uses. */
#ifndef OCI_H
#define OCI_H

#include <stddef.h>

/* Gives the C types, constants and prototypes through which C and C++ code talks to an Oracle
   client library. Work starts with an environment handle, from which other handles and descriptors
   are allocated; a service context is then given a server and a session before statements are
   prepared, bound, executed and fetched. Functions report their outcome as an sword status, and
   OCIErrorGet turns the error handle of a failed call into a number and a text. The macro below
   keeps the functions exported when a library is built with hidden visibility. */
#define OCI_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar types */
typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef int sword;
/* Unsigned, so C++ callers need a cast to pass or receive plain char text. */
typedef unsigned char OraText;
typedef int boolean;

/* Handles and descriptors */
typedef struct OCIEnv OCIEnv;
/* These structs stay incomplete: callers hold pointers and cannot look inside, and the distinct
   names let the compiler reject a statement passed where an error handle is expected. That
   protection ends where a function takes void* with a type code. */
typedef struct OCIError OCIError;
typedef struct OCIServer OCIServer;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCISession OCISession;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCIParam OCIParam;
/* Stands for LOB and file locators alike, so the compiler cannot tell them apart; the descriptor
   type given at allocation does. */
typedef struct OCILobLocator OCILobLocator;
typedef struct OCIRowid OCIRowid;
typedef struct OCIInterval OCIInterval;
typedef struct OCISnapshot OCISnapshot;

/* Return codes */
#define OCI_SUCCESS 0
/* Nonzero although the call succeeded, so a test for OCI_SUCCESS alone would treat it as a
   failure. */
#define OCI_SUCCESS_WITH_INFO 1
/* Not a failure: OCILobRead returns it while a streamed read has bytes left, and the caller must
   call again. */
#define OCI_NEED_DATA 99
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)

/* Modes */
#define OCI_DEFAULT 0x00
#define OCI_THREADED 0x01
#define OCI_OBJECT 0x02
/* A mode value has meaning per function: 0x02 is OCI_OBJECT for an environment, OCI_SYSDBA for a
   session and OCI_FETCH_NEXT for a fetch, so a constant passed to the wrong function compiles and
   means something else. */
#define OCI_SYSDBA 0x02
#define OCI_SYSOPER 0x04
#define OCI_DESCRIBE_ONLY 0x10
#define OCI_PARSE_ONLY 0x10
#define OCI_COMMIT_ON_SUCCESS 0x20
#define OCI_DYNAMIC_FETCH 0x02
#define OCI_NTV_SYNTAX 1
#define OCI_CRED_RDBMS 1
#define OCI_FETCH_NEXT 0x02
#define OCI_LOB_READONLY 1
#define OCI_FILE_READONLY 1

/* Handle types */
#define OCI_HTYPE_ENV 1
#define OCI_HTYPE_ERROR 2
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_BIND 5
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_SERVER 8
#define OCI_HTYPE_SESSION 9

/* Descriptor types */
#define OCI_DTYPE_LOB 50
/* Descriptor codes start at 50, above the handle codes. The free functions tell the two groups
   apart by comparing with OCI_DTYPE_LOB, so a new descriptor code must not be smaller. */
#define OCI_DTYPE_PARAM 53
#define OCI_DTYPE_ROWID 54
#define OCI_DTYPE_FILE 56
#define OCI_DTYPE_INTERVAL_YM 62
#define OCI_DTYPE_INTERVAL_DS 63

/* Attributes */
#define OCI_ATTR_DATA_SIZE 1
/* The attribute decides the width of the variable that OCIAttrGet fills: ub4 for a row count, ub2
   for a data size, ub1 for OCI_ATTR_IS_NULL. A narrower variable would be overrun. */
#define OCI_ATTR_DATA_TYPE 2
#define OCI_ATTR_NONBLOCKING_MODE 3
#define OCI_ATTR_NAME 4
#define OCI_ATTR_PRECISION 5
#define OCI_ATTR_SCALE 6
/* Tells whether a described column accepts nulls, not whether a fetched value is null. */
#define OCI_ATTR_IS_NULL 7
#define OCI_ATTR_TYPE_NAME 8
#define OCI_ATTR_SCHEMA_NAME 9
#define OCI_ATTR_ROW_COUNT 10
#define OCI_ATTR_PARAM_COUNT 11
#define OCI_ATTR_STMT_TYPE 12
#define OCI_ATTR_BIND_COUNT 13
#define OCI_ATTR_SERVER 14
#define OCI_ATTR_SESSION 15
#define OCI_ATTR_USERNAME 16
#define OCI_ATTR_PASSWORD 17
#define OCI_ATTR_MAXDATA_SIZE 18

/* Statement types */
#define OCI_STMT_SELECT 1
#define OCI_STMT_UPDATE 2
#define OCI_STMT_DELETE 3
#define OCI_STMT_INSERT 4
#define OCI_STMT_CREATE 5
#define OCI_STMT_DROP 6
#define OCI_STMT_ALTER 7
#define OCI_STMT_BEGIN 8
#define OCI_STMT_DECLARE 9

/* Pieces of piecewise operations */
#define OCI_ONE_PIECE 0
#define OCI_FIRST_PIECE 1
#define OCI_NEXT_PIECE 2
#define OCI_LAST_PIECE 3
#define OCI_PARAM_IN 0x01
#define OCI_PARAM_OUT 0x02

/* Data types: external types and described column types */
#define SQLT_CHR 1
#define SQLT_NUM 2
#define SQLT_INT 3
#define SQLT_FLT 4
#define SQLT_STR 5
#define SQLT_LNG 8
#define SQLT_RID 11
#define SQLT_DAT 12
#define SQLT_BIN 23
#define SQLT_LBI 24
#define SQLT_AFC 96
#define SQLT_AVC 97
#define SQLT_CUR 102
#define SQLT_RDD 104
#define SQLT_LAB 105
#define SQLT_NTY 108
#define SQLT_REF 110
#define SQLT_CLOB 112
#define SQLT_BLOB 113
#define SQLT_BFILEE 114
#define SQLT_RSET 116
#define SQLT_TIMESTAMP 187
#define SQLT_INTERVAL_YM 189
#define SQLT_INTERVAL_DS 190

/* Environment and handles */
OCI_API sword OCIInitialize(ub4 mode, void* ctxp, void* (*malocfp)(void* ctxp, size_t size),
                            void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                            void (*mfreefp)(void* ctxp, void* memptr));
OCI_API sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp);
/* parenth is the environment. Callers cast the address of their typed pointer to void**, so the
   type code must match that pointer; the compiler cannot check it. */
OCI_API sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                             void** usrmempp);
OCI_API sword OCIHandleFree(void* hndlp, ub4 type);
OCI_API sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz,
                                 void** usrmempp);
OCI_API sword OCIDescriptorFree(void* descp, ub4 type);
/* attributep changes its meaning with attrtype: the handle itself for a server or session, the
   characters for a user name or password, with size as their length, and the address of a ub4 for
   OCI_ATTR_MAXDATA_SIZE. */
OCI_API sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                         OCIError* errhp);
OCI_API sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                         ub4 attrtype, OCIError* errhp);
OCI_API sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
/* recordno counts from 1, and bufsiz includes the terminating zero. */
OCI_API sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                          ub4 bufsiz, ub4 type);

/* Server, session and transaction */
OCI_API sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                              ub4 mode);
OCI_API sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode);
OCI_API sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode);
OCI_API sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
OCI_API sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
OCI_API sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
/* Meant to be called from another thread while a call on the same connection is still waiting. */
OCI_API sword OCIBreak(void* hndlp, OCIError* errhp);

/* Statements */
OCI_API sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len,
                             ub4 language, ub4 mode);
OCI_API sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                             const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode);
OCI_API sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode);
OCI_API sword OCIStmtGetPieceInfo(OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep,
                                  ub1* in_outp, ub4* iterp, ub4* idxp, ub1* piecep);
OCI_API sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp,
                                  ub1 piece, const void* indp, ub2* rcodep);
/* The value, indicator and length pointers are kept for later, so their storage must still exist
   when the statement executes. */
OCI_API sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder,
                            sb4 placeh_len, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                            ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
OCI_API sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position, void* valuep,
                           sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                           ub4* curelep, ub4 mode);
OCI_API sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                   ub4 rcskip);
/* Fetched values land in the caller's storage, which must outlive the fetches. Positions count
   from 1. */
OCI_API sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                             void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep,
                             ub4 mode);
OCI_API sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                     ub4 rlskip, ub4 rcskip);

/* Large objects, files and intervals */
OCI_API sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1 mode);
OCI_API sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
/* amtp is read and written: it brings the amount wanted and returns the amount read, so a loop
   must set it again before a fresh read. */
OCI_API sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                         void* bufp, ub4 bufl, void* ctxp,
                         sb4 (*cbfp)(void* ctxp, const void* bufp, ub4 len, ub1 piece), ub2 csid,
                         ub1 csfrm);
OCI_API sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag);
OCI_API sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1 mode);
OCI_API sword OCILobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep);
OCI_API sword OCIIntervalToText(void* hndl, OCIError* err, const OCIInterval* interval, ub1 lfprec,
                                ub1 fsprec, OraText* buffer, size_t buflen, size_t* resultlen);

#ifdef __cplusplus
}
#endif

#endif
