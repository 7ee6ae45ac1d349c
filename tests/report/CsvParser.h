#pragma once
// An RFC 4180 reader of our own for the tests: records of fields, quoted fields with
// doubled quotes and line breaks inside, CR LF between records. It refuses what the
// standard does not allow (a quote inside an unquoted field, text after a closing quote).
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> ParseCsv(const std::string& s) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    size_t i = 0;
    auto endField = [&] { record.push_back(field); field.clear(); };
    while (i < s.size()) {
        if (s[i] == '"' && field.empty()) {
            for (++i;; ++i) {
                if (i >= s.size()) throw std::runtime_error("unterminated quoted field");
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') { field += '"'; ++i; continue; }
                    ++i;
                    break;
                }
                field += s[i];
            }
            if (i < s.size() && s[i] != ',' && s[i] != '\r') throw std::runtime_error("text after a closing quote");
            continue;
        }
        if (s[i] == ',') { endField(); ++i; continue; }
        if (s[i] == '\r') {
            if (i + 1 >= s.size() || s[i + 1] != '\n') throw std::runtime_error("CR without LF");
            endField();
            records.push_back(record);
            record.clear();
            i += 2;
            continue;
        }
        if (s[i] == '"' || s[i] == '\n') throw std::runtime_error("quote or LF inside an unquoted field");
        field += s[i++];
    }
    if (!field.empty() || !record.empty()) throw std::runtime_error("the last record has no CR LF");
    return records;
}
