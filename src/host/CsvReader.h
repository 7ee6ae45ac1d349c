#pragma once
// The records of a CSV file (RFC 4180) as they come: fields separated by ",", a field
// quoted with '"' when it holds a comma, a quote (doubled) or a line break, records ended
// by CR LF or LF. The bytes are taken as they are, so UTF-8, GB and Big5 files read alike:
// no byte of their characters stands for a comma, a quote or a line break.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class CsvReader {
public:
    // Raises EInOutError naming the file when it cannot be opened. A UTF-8 file's byte
    // order mark is skipped when skipUtf8Mark is set.
    CsvReader(const std::string& path, bool skipUtf8Mark);

    // The next record into fields, with the line it begins on; false at the end of the
    // file. Raises EHostError naming the file and line of a quote that is never closed or
    // stands inside an unquoted field, or text after a closing quote.
    bool Next(std::vector<std::string>& fields, int& line);

    uint64_t BytesRead() const { return read_; }
    uint64_t Size() const { return size_; }

private:
    int Get();  // the next byte, or -1 at the end
    void Unget() { pending_ = true; }
    [[noreturn]] void Fail(int line, const std::string& what) const;

    std::string path_;
    std::ifstream in_;
    uint64_t size_ = 0;
    uint64_t read_ = 0;
    int line_ = 1;
    int last_ = 0;
    bool pending_ = false;
};
