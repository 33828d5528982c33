/*
 * Announces the table's functions to the loading library object, fills in the descriptive data of
 * each script object while its constructor runs, and creates and deletes the registry itself.
 */
#include "KXScriptRegistry.h"

#include "KXScriptTable.h"

wxIMPLEMENT_DYNAMIC_CLASS(CKXScriptRegistry, wxObject);

CKXScriptRegistry::CKXScriptRegistry()
{
    SetVersion(1);
    SetExtType(1);
}

int CKXScriptRegistry::RegisterScriptObjects(CKXScriptDLL* pDLL)
{
    int count = 0;
    for (const KXScriptInfo& info : kKXScriptTable) {
        if (info.place == 0)
            continue;
        // A null pDLL skips only the announcement; the count is the same either way, 60 of the 61
        // rows, since Scale has place 0.
        if (pDLL)
            pDLL->AddObject(KXString(info.name));
        ++count;
    }
    return count;
}

void KXAddScriptParms(CScriptObject& object, std::initializer_list<KXScriptParm> parms)
{
    for (const KXScriptParm& parm : parms)
        object.GetScriptParmList()->AddTail(new CKXScriptParmProperties(parm.field, parm.type, parm.text));
}

void KXInitScriptObject(CScriptObject& object, const KXScriptInfo& info)
{
    // Runs inside the concrete class's constructor, so the virtual call reaches that class's own
    // override if it has one.
    object.LoadScriptData();
    object.SetName(info.name);
    object.SetDescription(info.description);
    object.SetParameterDesc(info.syntax);
    if (info.codes)
        object.SetParmDef(info.codes);
    object.SetType(1);
    object.SetReturnType(0);
    object.SetCategory(info.category);
    object.ClearStack();
}

CKXScriptRegistryBase* CreateRegistry()
{
    return new CKXScriptRegistry;
}

void DeleteRegistry(CKXScriptRegistryBase* pObj)
{
    delete pObj;
}
