// A load job whose batches also write the rows of a child table, in the
// same transactions (an account its permissions, a watch list its items).
// The child table follows the job's table through every backup course: its
// backup is built or renamed, restored, recreated or undone with T's.
// Base is a dialect's load base.
#pragma once

#include "KXC_LoadTable.h"

#include <utility>

template <class Base>
class CKXC_ParentLoad : public Base {
public:
    template <class... Args>
    explicit CKXC_ParentLoad(const KXString& childTable, Args&&... args)
        : Base(std::forward<Args>(args)...), m_szChildTable(childTable)
    {
    }

    // A restore restores both tables; else the job loads as its base does.
    BOOL Execute() override
    {
        BOOL restored = TRUE;
        if (!this->ReloadFromBackup(restored))
            return Base::Execute();
        BOOL childRestored = TRUE;
        this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] { return this->ReloadFromBackup(childRestored); });
        return restored && childRestored;
    }

    KXString m_szChildTable;

protected:
    BOOL PrepareBackup() override
    {
        return Base::PrepareBackup() &&
               this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] { return Base::PrepareBackup(); });
    }
    // Both are recreated, also when the first fails.
    BOOL RecreateFromBackup() override
    {
        const BOOL parent = Base::RecreateFromBackup();
        const BOOL child =
            this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] { return Base::RecreateFromBackup(); });
        return parent && child;
    }
    void UndoBackup() override
    {
        Base::UndoBackup();
        this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] {
            Base::UndoBackup();
            return TRUE;
        });
    }
};
