// The reader of a test definition (Platform/Console/PROTOCOL.md), shared by
// the agent, which runs the test, and the console, which checks a test file
// before it sends anything: every member is checked for its type and range
// here, with a message that names the member. Texts are UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kxtestdef {

typedef std::vector<std::pair<std::string, std::string>> KeyValues;

// A job created by class name and given its properties in order; numbers
// and switches are given as their decimal text.
struct Job {
    std::string className;
    KeyValues properties;
};

// Jobs of a benchmark plug-in, picked by id.
struct BenchmarkJobs {
    std::string library;
    std::vector<int> ids;
    std::vector<int> weights;      // one per job, or empty
    int registerAll = 1;
    int setNumber = 1;
    int setCount = 1;
};

// A file stored in the agent's received-files folder under its name.
struct File {
    std::string name;
    std::string content;
};

struct Test {
    std::string name = "test";
    int driver = 0;
    KeyValues settings;
    int users = 1;
    int iterations = 0;
    double duration = 0.0;
    int thinkTime = 0;
    int runId = 1;
    double scale = 1.0;
    double refreshScale = 0.0;
    double refreshToScale = 1.0;
    bool mix = false;
    bool outputResults = false;
    std::vector<Job> jobs;
    bool hasBenchmark = false;
    BenchmarkJobs benchmark;
    std::vector<Job> setup;
    int setupIterations = 1;
    std::vector<File> files;
};

// A place in a JSON text: a member of an object (index -1) or an element
// of an array (key empty).
struct PathStep {
    std::string key;
    long index = -1;
};

// Why a JSON text could not be read.
struct ParseFailure {
    enum Kind { None, Nesting, Syntax, Range } kind = None;
    size_t byte = 0;              // Syntax: where the text went wrong
    std::vector<PathStep> where;  // Range: where the number too large stands
};

// Parses a test's JSON text, nested no deeper than a message may be
// (kxproto::kMaxNesting); false with failure set.
bool ParseText(const std::string& text, nlohmann::ordered_json& out, ParseFailure& failure);
// The members of where from the step from on, joined by '.' ("benchmark.jobs").
std::string MemberName(const std::vector<PathStep>& where, size_t from = 0);

// Reads a test from its JSON text or its parsed form. false with error set
// (and out reset) when it is not a valid test; the error never holds a
// profile value.
bool Read(const std::string& text, Test& out, std::string& error);
bool Read(const nlohmann::ordered_json& test, Test& out, std::string& error);

// The test's "name": "test" when absent; false with error set when it is
// no text.
bool ReadName(const nlohmann::ordered_json& test, std::string& name, std::string& error);

// Parts of Read for a file whose tests share them: the profile, the files.
bool ReadProfile(const nlohmann::ordered_json& test, Test& out, std::string& error);
bool ReadFiles(const nlohmann::ordered_json& test, Test& out, std::string& error);

// Whether a property key is name (upper case) as the jobs read keys:
// without regard to case, as far as a NUL.
bool SameKey(const std::string& key, const char* name);
// How messages name a job: its number in the list and the name it was
// given, if any ("Job 2 in 'jobs' ('orders')").
std::string JobLabel(size_t number, const char* list, const std::string& name);
// The name the job's NAME properties give it (the last one holds), as the
// job reads it; false when it has none.
bool NameOf(const Job& job, std::string& name);

// A setting of a connection profile and the values it takes: any text, a
// whole number of 32 bits (blanks around it allowed), a switch (1, 0, true
// or false in any case), a port (PortText) or PostgreSQL's list of ports
// (PortListCount; Read also checks its count against the hosts of the
// server, SERVER or TEXT1, whichever comes last).
struct ProfileSetting {
    const char* key;   // upper case; compared without regard to case, as far as a NUL
    enum Kind { Text, Whole, Switch, Port, PortList } kind;
    bool password = false;   // it sets one of the profile's passwords
};
// The settings the profile of the driver takes: those of its database's
// profile (9 Oracle, 20 MySQL, 21 PostgreSQL), then those of every profile.
// A password is set by the database profile's PASSWORD (and Oracle's
// STATSPACKPASSWORD) and by the text that holds it (PasswordText).
std::vector<ProfileSetting> ProfileSettings(int driver);
// The number of the profile text (1 to 4) that holds the password of a
// profile with that driver number: 4 of drivers 9, 20 and 21, 3 of drivers
// 4, 11 and 12; 0 for none.
int PasswordText(int driver);
// Whether the key of a profile of the driver, with those settings, sets one
// of its passwords. The profile of a database (9, 20, 21) reads its texts
// as its class does; another by its driver number, the last DRIVERID of the
// settings when it is a number.
bool SetsPassword(int driver, const KeyValues& settings, const std::string& key);
// The values of the settings that set a password (SetsPassword), empty ones
// left out.
std::vector<std::string> ProfilePasswords(int driver, const KeyValues& settings);

// A port as the MySQL and Oracle drivers read it: a whole number from 0 to
// 65535 (MySQL's client takes 0 for its default), blanks around it allowed.
bool PortText(const std::string& text);
// The ports a PostgreSQL PORT lists as libpq reads it, blanks around the
// whole taken away: items separated by commas, each empty (libpq's default
// port) or a number from 1 to 65535 with blanks around it allowed. 0 when
// an item is neither.
size_t PortListCount(const std::string& text);
// The hosts a PostgreSQL SERVER names as libpq counts them: one more than
// its commas (an empty item is libpq's default host).
size_t HostCount(const std::string& server);
// Whether an item of a list separated by commas has a blank at its start or
// end (an empty item has none).
bool HasBlankAroundAnItem(const std::string& list);

// The property keys a job class of the SQL core takes: those its
// SetProperty reads and its bases' (upper case; the jobs compare them
// without regard to case). Null for a class the reader does not know, a
// benchmark plug-in's for one: its keys are not checked.
const std::vector<std::string>* JobPropertyKeys(const std::string& className);
// The classes JobPropertyKeys knows.
std::vector<std::string> KnownJobClasses();

}  // namespace kxtestdef
