// The example tests' text columns hold whatever the name and address
// functions can give them: for every INSERT of an example whose quoted value
// holds such functions, the column the value goes to is at least as long as
// the longest text the functions make from their word tables, or has no
// bound where theirs has none.
#include "KXScriptWords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::optional<size_t> Length;   // none: no bound

template <size_t N>
size_t Longest(const wchar_t* const (&table)[N])
{
    size_t longest = 0;
    for (const wchar_t* word : table)
        longest = std::max(longest, std::wcslen(word));
    return longest;
}

// The longest text of each function (upper-case name) that takes no
// argument. Syllable words, and companies of domain words, go on while a
// draw says so: no bound.
const std::map<std::string, Length>& Longest()
{
    static const std::map<std::string, Length> longest = {
        {"FIRSTNAME", std::nullopt},
        {"LASTNAME", std::nullopt},
        {"FULLNAME", std::nullopt},
        {"COMPANY", std::nullopt},
        {"MIDDLEINITIAL", 1},
        // A first name and "_", or a letter; a last name, "@", two domain
        // words, "." and a suffix.
        {"EMAIL", Longest(Firstname) + 1 + Longest(Lastname) + 1 + 2 * Longest(Domain) + 1 + Longest(DomainSuffix)},
        {"CITY", Longest(Cities)},
        {"COUNTRY", Longest(Countries)},
        {"STATE", 2},
        {"ZIPCODE", 5},
        {"PHONE", 14},
        // A house number up to 10000, up to three street parts, a road type.
        {"ADDRESS", 5 + 1 + 3 * Longest(StreetPart) + 1 + Longest(RoadType)},
        {"ADDRESS2", Longest(Line2Type) + 1 + 5},
        {"CREDITCARD", 19},
        {"CREDITCARDEXP", 5},
    };
    return longest;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The items of a list separated by commas outside parentheses and quotes.
std::vector<std::string> Items(const std::string& list)
{
    std::vector<std::string> items(1);
    int depth = 0;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        if (c == ',' && !quoted && depth == 0)
            items.emplace_back();
        else
            items.back() += c;
    }
    for (std::string& item : items)
        item = Trim(item);
    return items;
}

// What stands between the parenthesis at open and its partner.
std::string Parenthesised(const std::string& text, size_t open)
{
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '\'')
            quoted = !quoted;
        else if (!quoted && text[i] == '(')
            ++depth;
        else if (!quoted && text[i] == ')' && --depth == 0)
            return text.substr(open + 1, i - open - 1);
    }
    return std::string();
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ExampleFiles(const std::string& suffix)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(KX_EXAMPLES_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The SQL texts of a test: every "SQL" member, in jobs, setup and steps.
void SqlTexts(const nlohmann::json& value, std::vector<std::string>& texts)
{
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (Upper(it.key()) == "SQL" && it->is_string())
                texts.push_back(it->get<std::string>());
            SqlTexts(*it, texts);
        }
    else if (value.is_array())
        for (const auto& item : value)
            SqlTexts(item, texts);
}

struct Column {
    bool text = false;   // a character type
    Length length;       // its bound; none for text or varchar without one
};

// table -> column -> declaration, from every CREATE TABLE of the texts.
typedef std::map<std::string, std::map<std::string, Column>> Tables;

void AddTables(const std::string& sql, Tables& tables)
{
    static const std::regex create(R"(create\s+table\s+(?:if\s+not\s+exists\s+)?(\w+)\s*\()", std::regex::icase);
    static const std::regex bounded(R"(^(varchar|character varying|char|character)\s*\(\s*(\d+)\s*\))");
    static const std::regex unbounded(R"(^(text|varchar|character varying)\b)");
    for (std::sregex_iterator it(sql.begin(), sql.end(), create), end; it != end; ++it) {
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
        for (const std::string& item : Items(Parenthesised(sql, open))) {
            const size_t blank = item.find_first_of(" \t\r\n");
            if (blank == std::string::npos)
                continue;
            const std::string type = Lower(Trim(item.substr(blank)));
            Column column;
            std::smatch m;
            if (std::regex_search(type, m, bounded))
                column = {true, static_cast<size_t>(std::stoul(m[2]))};
            else if (std::regex_search(type, m, unbounded))
                column = {true, std::nullopt};
            tables[Lower((*it)[1])][Lower(item.substr(0, blank))] = column;
        }
    }
}

// The longest text a quoted value can be: its own characters and the
// longest of each function in it; none when a function has no bound. false
// for a function of unknown bound.
bool LongestValue(const std::string& value, Length& length, std::string& unknown)
{
    static const std::regex call(R"(\$KX(\w+)\(\))", std::regex::icase);
    size_t own = value.size() - 2;   // without the quotes
    bool bounded = true;
    for (std::sregex_iterator it(value.begin(), value.end(), call), end; it != end; ++it) {
        const auto found = Longest().find(Upper((*it)[1]));
        if (found == Longest().end()) {
            unknown = it->str();
            return false;
        }
        own -= static_cast<size_t>(it->length(0));
        if (found->second)
            own += *found->second;
        else
            bounded = false;
    }
    // A function with arguments.
    if (Upper(std::regex_replace(value, call, "")).find("$KX") != std::string::npos) {
        unknown = value;
        return false;
    }
    length = bounded ? Length(own) : std::nullopt;
    return true;
}

std::string Shown(const Length& length) { return length ? std::to_string(*length) : "no bound"; }

}  // namespace

TEST(ExampleColumns, HoldTheLongestTextTheirFunctionsCanGive)
{
    Tables tables;
    std::vector<std::pair<std::string, std::string>> inserts;   // example, INSERT text
    for (const std::string& name : ExampleFiles(".xml"))
        AddTables(Read(std::string(KX_EXAMPLES_DIR) + "/" + name), tables);
    for (const std::string& name : ExampleFiles(".json")) {
        std::vector<std::string> texts;
        SqlTexts(nlohmann::json::parse(Read(std::string(KX_EXAMPLES_DIR) + "/" + name)), texts);
        for (const std::string& sql : texts) {
            AddTables(sql, tables);
            inserts.emplace_back(name, sql);
        }
    }

    static const std::regex insert(R"(insert\s+into\s+(\w+)\s*\()", std::regex::icase);
    int checked = 0;
    for (const auto& [example, sql] : inserts) {
        std::smatch m;
        if (!std::regex_search(sql, m, insert))
            continue;
        const size_t columnsAt = static_cast<size_t>(m.position(0) + m.length(0) - 1);
        const std::vector<std::string> columns = Items(Parenthesised(sql, columnsAt));
        const size_t valuesAt = sql.find('(', sql.find(')', columnsAt));
        const std::vector<std::string> values = Items(Parenthesised(sql, valuesAt));
        const std::string table = Lower(m[1]);
        ASSERT_EQ(columns.size(), values.size()) << example << ": " << sql;
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string& value = values[i];
            if (value.size() < 2 || value.front() != '\'' || value.find("$KX") == std::string::npos)
                continue;
            const std::string where = example + ": " + table + "." + columns[i] + " for " + value;
            ASSERT_TRUE(tables.count(table) && tables[table].count(Lower(columns[i])))
                << where << ": no example creates the column";
            const Column& column = tables[table][Lower(columns[i])];
            Length longest;
            std::string unknown;
            ASSERT_TRUE(LongestValue(value, longest, unknown)) << where << ": no bound known for " << unknown;
            if (!column.text)
                continue;
            EXPECT_TRUE(!column.length || (longest && *longest <= *column.length))
                << where << ": the column holds " << Shown(column.length) << " characters, the value " << Shown(longest);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no example fills a text column from a name or address function";
}
