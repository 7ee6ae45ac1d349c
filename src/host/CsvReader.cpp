// Reading CSV records byte by byte.
#include "host/CsvReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/HostError.h"

// Reads a CSV file record by record from a binary stream, so line breaks arrive as they stand in
// the file. Next pulls bytes through Get, which counts bytes and lines, and gathers them into
// fields; bad quoting goes to Fail, which raises with path and line. Calls share the stream
// position and the line count, so records come only in file order.
CsvReader::CsvReader(const std::string& path, bool skipUtf8Mark) : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw EInOutError("Cannot open " + path + ": " + std::strerror(errno), errno);
    std::error_code ec;
    size_ = std::filesystem::file_size(path, ec);
    if (skipUtf8Mark) {
        char mark[3] = {};
        in_.read(mark, 3);
        if (in_.gcount() == 3 && mark[0] == '\xEF' && mark[1] == '\xBB' && mark[2] == '\xBF') {
            read_ = 3;
        } else {
            // A file shorter than three bytes leaves the stream failed, and seekg would not move
            // it before this.
            in_.clear();
            in_.seekg(0);
        }
    }
}

int CsvReader::Get() {
    // A byte given back was counted when first read, so it skips the counting below.
    if (pending_) {
        pending_ = false;
        return last_;
    }
    const int c = in_.get();
    if (c == std::char_traits<char>::eof()) {
        last_ = -1;
        return -1;
    }
    ++read_;
    if (c == '\n') ++line_;
    last_ = c;
    return c;
}

void CsvReader::Fail(int line, const std::string& what) const {
    throw EHostError(path_ + ", line " + std::to_string(line) + ": " + what);
}

bool CsvReader::Next(std::vector<std::string>& fields, int& line) {
    fields.clear();
    // The line where the record begins; quoted fields may hold line breaks and end further down.
    line = line_;
    int c = Get();
    if (c < 0) return false;
    std::string field;
    for (;;) {
        if (c == '"' && field.empty()) {
            // A quoted field: up to the quote that is not doubled.
            const int opened = line_;
            for (;;) {
                c = Get();
                if (c < 0) Fail(opened, "a quoted field is never closed");
                if (c == '"') {
                    c = Get();
                    // A doubled quote falls through and is added once: "a""b" in quotes gives a"b.
                    if (c != '"') break;
                }
                field += static_cast<char>(c);
            }
            if (c >= 0 && c != ',' && c != '\n' && c != '\r')
                Fail(line_, "text after the closing quote of a field (a quote inside a field is written twice)");
        } else {
            while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
                if (c == '"') Fail(line_, "a quote inside a field that is not quoted (write the field in quotes, the quote twice)");
                field += static_cast<char>(c);
                c = Get();
            }
        }
        fields.push_back(std::move(field));
        field.clear();
        if (c == ',') {
            // After a comma another field always follows, so "a," at the end of the file gives "a"
            // and an empty field.
            c = Get();
            continue;
        }
        if (c == '\r') {
            // CRLF is one break; after a lone carriage return the byte read belongs to the next
            // record.
            c = Get();
            if (c != '\n' && c >= 0) Unget();
        }
        return true;
    }
}
