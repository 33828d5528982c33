/*
 * Classifies a SQL statement by scanning its text, without a real parser. Analyze takes the first
 * two words for the statement type, the DDL and DML flags and the transaction effect, then gathers
 * the bind placeholders. Both scans step over comments and quoted sections through the same
 * helper, so a colon or keyword inside them is not taken for code.
 */
#include "SqlText.h"

#include <algorithm>
#include <cctype>

namespace OCIStandIn::Impl {

namespace {

bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '#';
}

// Index past a comment or quoted section starting at i, or i when none starts there.
std::size_t SkipQuotedOrComment(const std::string& s, std::size_t i) {
  if (s.compare(i, 2, "--") == 0) {
    std::size_t e = s.find('\n', i);
    return e == std::string::npos ? s.size() : e + 1;
  }
  if (s.compare(i, 2, "/*") == 0) {
    // The search starts past the two opening characters, so their star cannot also serve as the
    // closing one.
    std::size_t e = s.find("*/", i + 2);
    return e == std::string::npos ? s.size() : e + 2;
  }
  if (s[i] == '\'' || s[i] == '"') {
    char q = s[i];
    std::size_t j = i + 1;
    while (j < s.size()) {
      if (s[j] == q) {
        // A doubled quote stands for one quote inside the section: 'it''s' is skipped whole, seven
        // characters in all.
        if (j + 1 < s.size() && s[j + 1] == q) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return s.size();
  }
  return i;
}

// The first n words, upper case, skipping blanks, comments and parentheses.
std::vector<std::string> LeadingWords(const std::string& s, std::size_t n) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size() && words.size() < n) {
    std::size_t j = SkipQuotedOrComment(s, i);
    if (j != i) {
      i = j;
      continue;
    }
    if (!IsWordChar(s[i])) {
      ++i;
      continue;
    }
    std::string w;
    while (i < s.size() && IsWordChar(s[i]))
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    words.push_back(w);
  }
  return words;
}

std::vector<std::string> Placeholders(const std::string& s) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = SkipQuotedOrComment(s, i);
    if (j != i) {
      i = j;
      continue;
    }
    // A digit may start a name, as in :1, while := has no word character after the colon and is
    // passed over.
    if (s[i] == ':' && i + 1 < s.size() && IsWordChar(s[i + 1]) && s[i + 1] != '$' && s[i + 1] != '#') {
      std::size_t b = ++i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      std::string name = s.substr(b, i - b);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Repeats are dropped, so :a and :A share one entry and one position.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      continue;
    }
    ++i;
  }
  return names;
}

}  // namespace

SqlInfo Analyze(const std::string& sql) {
  SqlInfo info;
  std::vector<std::string> words = LeadingWords(sql, 2);
  std::string first = words.empty() ? "" : words[0];
  std::string second = words.size() > 1 ? words[1] : "";

  if (first == "SELECT" || first == "WITH") info.type = OCI_STMT_SELECT;
  else if (first == "UPDATE") info.type = OCI_STMT_UPDATE;
  else if (first == "DELETE") info.type = OCI_STMT_DELETE;
  else if (first == "INSERT") info.type = OCI_STMT_INSERT;
  else if (first == "CREATE") info.type = OCI_STMT_CREATE;
  else if (first == "DROP") info.type = OCI_STMT_DROP;
  else if (first == "ALTER") info.type = OCI_STMT_ALTER;
  else if (first == "BEGIN") info.type = OCI_STMT_BEGIN;
  else if (first == "DECLARE") info.type = OCI_STMT_DECLARE;

  static const char* const ddl[] = {"CREATE", "DROP", "TRUNCATE", "GRANT", "REVOKE", "RENAME", "COMMENT", "ANALYZE"};
  // TRUNCATE and GRANT set the flag while type stays 0; ALTER SESSION and ALTER SYSTEM get the
  // ALTER type but not the flag.
  info.ddl = std::find(std::begin(ddl), std::end(ddl), first) != std::end(ddl) ||
             (first == "ALTER" && second != "SESSION" && second != "SYSTEM");
  info.dml = info.type == OCI_STMT_UPDATE || info.type == OCI_STMT_DELETE || info.type == OCI_STMT_INSERT ||
             first == "MERGE";
  if (first == "COMMIT") info.effect = TxEffect::Commit;
  if (first == "ROLLBACK") info.effect = TxEffect::Rollback;
  // Colon names in DDL, such as :NEW in a trigger body, are not binds, so the list stays empty
  // there.
  if (!info.ddl) info.placeholders = Placeholders(sql);
  return info;
}

}  // namespace OCIStandIn::Impl
