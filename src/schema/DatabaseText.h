#pragma once
// Our own texts (written in UTF-8, simplified Chinese) as a database of a given code page
// stores them, and the framework's messages that every main database holds.
#include <string>
#include <string_view>
#include <vector>

class TDatabase;

namespace schema {

// utf8 in codePage: for Big5 (950) the simplified characters become traditional ones
// first (OpenCC's Taiwan tables, through the language library), since Big5 has no
// simplified forms. Raises Exception naming the character when one has no counterpart in
// the code page: such a text is never stored with a "?" in its place. textCodePage is the
// code page the connection hands texts over in (TDatabase::TextCodePage), when it is not
// the database's own: the text is judged by the database's and given in that one.
std::string DatabaseText(std::string_view utf8, int codePage, int textCodePage = 0);

// The framework's messages in the message table MSGCHT.
struct Message {
    const char* Type;
    const char* ID;
    const char* TextUtf8;
};
const std::vector<Message>& FrameworkMessages();

// Writes those of the framework's messages that MSGCHT of db's default database lacks, for
// a database of codePage (DatabaseText). Returns how many were written.
int WriteFrameworkMessages(TDatabase& db, int codePage);

}  // namespace schema
