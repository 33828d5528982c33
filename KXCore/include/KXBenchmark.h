// PDNBenchmark: the base of the benchmark objects of the plug-ins. A plug-in
// exports GetBenchmarkClassInfo(PDNBenchmark**), whose object declares the
// benchmark's database objects and, asked by RegisterTransactions, hands its
// jobs to the core with AddXact.
#pragma once

#include "KXLoadProgress.h"
#include "KXXact.h"

class PDNDataset;

class KX_EXPORT PDNBenchmark : public wxObject {
    wxDECLARE_DYNAMIC_CLASS(PDNBenchmark);

public:
    PDNBenchmark();
    // Deletes the jobs and the benchmark objects; the data set belongs to
    // the derived class.
    ~PDNBenchmark() override;
    PDNBenchmark(const PDNBenchmark&) = delete;
    PDNBenchmark& operator=(const PDNBenchmark&) = delete;

    // Creates the benchmark's jobs and adds them; with all zero only the
    // workload. The base adds none.
    virtual BOOL RegisterTransactions(int all);
    // A new job (the caller owns it) of the class of the registered job with
    // that id, copied from it; null when no registered job has the id.
    virtual CXact* GetNewXactByID(int nXactID);
    // Appends the benchmark's settings pages; the base has none.
    virtual INT_PTR GetPropertyPages(CZRVObArray& pages);

    void SetBenchmarkID(int id) { m_nBenchmarkID = id; }
    int GetBenchmarkID() const { return m_nBenchmarkID; }
    void SetDriverID(int id) { m_nDriverID = id; }
    int GetDriverID() const { return m_nDriverID; }
    void SetName(const KXString& name) { m_szName = name; }
    const KXString& GetName() const { return m_szName; }
    // The run's scale (TPC-C: warehouses); 1 unless set. A scale not
    // above 0 is refused (FALSE) and the scale stays.
    BOOL SetBenchmarkScale(double scale);
    double GetBenchmarkScale() const { return m_dBenchmarkScale; }

    // Declares a database object of the benchmark (see CBenchmarkObject).
    CBenchmarkObject* AddBenchmarkObject(const KXString& name, int rowsPerScale, int rowBytes, unsigned int flags,
                                         int createID, int dropID, int loadID, double value1, double value2);
    CBenchmarkObjectArray& GetBenchmarkObjects() { return m_BenchmarkObjects; }

    // Takes the job; jobs keep the order of the calls. Null is ignored.
    void AddXact(CXact* pXact);
    CXactArray& GetXacts() { return m_Xacts; }
    // Deletes every registered job.
    void DeleteXacts();

    // The sets of this run's loads that gave up waiting for their last set:
    // the object lives as long as the run, so its load jobs share it.
    CLoadJoinRecord& GetLoadJoins() { return m_LoadJoins; }

    // The benchmark's row generators, set by the derived class.
    PDNDataset* m_pDataSet;

protected:
    int m_nBenchmarkID;
    int m_nDriverID;
    KXString m_szName;
    double m_dBenchmarkScale;
    CBenchmarkObjectArray m_BenchmarkObjects;
    CXactArray m_Xacts;
    CLoadJoinRecord m_LoadJoins;
};

// Signature of a plug-in's entry point.
extern "C" typedef BOOL (*PFN_GetBenchmarkClassInfo)(PDNBenchmark** ppBenchmark);
