/*
 * Keeps the objects and transactions registered for a benchmark and owns both: what AddXact and
 * AddBenchmarkObject store is deleted with the benchmark. A registered transaction serves as a
 * prototype, and GetNewXactByID hands out copies of it. SetBenchmarkScale guards the scale.
 */
#include "KXBenchmark.h"

wxIMPLEMENT_DYNAMIC_CLASS(PDNBenchmark, wxObject);

PDNBenchmark::PDNBenchmark() : m_pDataSet(nullptr), m_nBenchmarkID(0), m_nDriverID(0), m_dBenchmarkScale(1.0) {}

PDNBenchmark::~PDNBenchmark()
{
    DeleteXacts();
    for (CBenchmarkObject* object : m_BenchmarkObjects)
        delete object;
    m_BenchmarkObjects.RemoveAll();
}

BOOL PDNBenchmark::RegisterTransactions(int all)
{
    (void)all;
    return TRUE;
}

CXact* PDNBenchmark::GetNewXactByID(int nXactID)
{
    for (CXact* registered : m_Xacts) {
        if (registered->m_nXactID != nXactID)
            continue;
        // Goes through the wxWidgets run-time class, so the copy has the registered object's
        // derived type. The caller gets an object of its own that the registry does not track.
        wxObject* object = registered->GetClassInfo()->CreateObject();
        CXact* job = wxDynamicCast(object, CXact);
        if (!job) {
            delete object;
            return nullptr;
        }
        job->CopyObject(registered);
        return job;
    }
    return nullptr;
}

INT_PTR PDNBenchmark::GetPropertyPages(CZRVObArray& pages)
{
    (void)pages;
    return 0;
}

BOOL PDNBenchmark::SetBenchmarkScale(double scale)
{
    // The negated comparison refuses NaN as well as zero and negative scales; the former scale
    // then stays.
    if (!(scale > 0.0))
        return FALSE;
    m_dBenchmarkScale = scale;
    return TRUE;
}

CBenchmarkObject* PDNBenchmark::AddBenchmarkObject(const KXString& name, int rowsPerScale, int rowBytes,
                                                   unsigned int flags, int createID, int dropID, int loadID,
                                                   double value1, double value2)
{
    // The object takes m_nBenchmarkID as it is now, so the ID must be set before objects are
    // added.
    CBenchmarkObject* object = new CBenchmarkObject(name, rowsPerScale, rowBytes, flags, createID, dropID, loadID,
                                                    value1, value2, m_nBenchmarkID);
    m_BenchmarkObjects.Add(object);
    return object;
}

void PDNBenchmark::AddXact(CXact* pXact)
{
    if (pXact)
        m_Xacts.Add(pXact);
}

void PDNBenchmark::DeleteXacts()
{
    for (CXact* job : m_Xacts)
        delete job;
    m_Xacts.RemoveAll();
}
