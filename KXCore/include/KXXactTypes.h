// Kind codes of the core's jobs (CXact::m_nXactKind).
#pragma once

// Gives each kind an explicit number, running from 0 to 16 without gaps, so reordering the names
// leaves the values unchanged.
enum enumXactType {
    UNKNOWN = 0,
    QUERY = 1,
    randomQUERY = 2,
    inputQUERY = 3,
    TRANSACTION = 4,
    randomTRANSACTION = 5,
    inputTRANSACTION = 6,
    LOAD_TABLE = 7,
    CREATE_TABLE = 8,
    DROP_TABLE = 9,
    CREATE_INDEX = 10,
    DROP_INDEX = 11,
    CREATE_SP = 12,
    DROP_SP = 13,
    CREATE_VIEW = 14,
    DROP_VIEW = 15,
    EXT_FUNCTION = 16
};
