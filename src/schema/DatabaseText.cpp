// Texts for the database's code page, and the framework's messages.
#include "schema/DatabaseText.h"

#include <memory>
#include <mutex>

#include "platform/core/Exception.h"
#include "platform/db/DB.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/TranslatorU.h"
#include "schema/Build.h"

namespace schema {
namespace {

// One language library for the process, loaded when a Big5 text is first asked for.
const TTranslator& Translator() {
    static std::once_flag once;
    static std::unique_ptr<TTranslator> translator;
    // If the constructor throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] { translator = std::make_unique<TTranslator>(); });
    return *translator;
}

}  // namespace

// Converts in up to three steps: to traditional characters for Big5, to the database's code page,
// then to the code page the caller hands texts over in. Any character that cannot be carried
// raises an exception instead of being replaced.
std::string DatabaseText(std::string_view utf8, int codePage, int textCodePage) {
    std::string source(utf8);
    if (codePage == text::CP_BIG5) {
        const TTranslator& t = Translator();
        if (!t.HasUtf8Conversions())
            throw Exception(std::string("The language library ") + TTranslator::LibraryName +
                            " has no SimplifiedToTraditional, which Big5 texts need");
        source = t.SimplifiedToTraditional(source);
    }
    std::string out;
    // Used as the offset in source at which the conversion failed, so the message can quote that
    // one character. For Big5 it is the character after the change to traditional, while the text
    // quoted beside it is the original.
    size_t bad = 0;
    if (!text::TryConvert(source, text::CP_UTF8, codePage, out, &bad))
        throw Exception("The text \"" + std::string(utf8) + "\" has a character (\"" +
                        source.substr(bad, text::CharLength(text::CP_UTF8, source, bad)) +
                        "\") that code page " + std::to_string(codePage) + " lacks");
    // Zero means that no separate hand-over code page is asked for.
    if (textCodePage == 0 || textCodePage == codePage) return out;
    std::string handed;
    // Starts from the converted bytes, not from source: even when the hand-over is in UTF-8, the
    // text has already proved to fit the database's code page.
    if (!text::TryConvert(out, codePage, textCodePage, handed))
        throw Exception("The text \"" + std::string(utf8) + "\" cannot be handed over in code page " +
                        std::to_string(textCodePage));
    return handed;
}

const std::vector<Message>& FrameworkMessages() {
    static const std::vector<Message> messages = {
        {"B", "100016", "未指定SQL命令"},
        {"B", "100017", "无符合的信息!!"},
    };
    return messages;
}

// Returns how many messages were added; a second run on the same database finds them there and
// returns 0.
int WriteFrameworkMessages(TDatabase& db, int codePage) {
    int written = 0;
    // A message that cannot be converted or inserted undoes those before it.
    InOneTransaction(db, [&] {
        for (const Message& m : FrameworkMessages()) {
            TQuery probe;
            probe.DatabaseName = db.DatabaseName();
            probe.SQL().SetText("select count(*) N from MSGCHT where TYPE = :T and ID = :I");
            probe.ParamByName("T").SetAsString(m.Type);
            probe.ParamByName("I").SetAsString(m.ID);
            probe.Open();
            // A message already there keeps its text, even if it differs from the one listed here.
            if (probe.Fields(0).AsInteger() > 0) continue;
            TQuery insert;
            insert.DatabaseName = db.DatabaseName();
            insert.SQL().SetText("insert into MSGCHT (TYPE, ID, MSG) values (:T, :I, :M)");
            insert.ParamByName("T").SetAsString(m.Type);
            insert.ParamByName("I").SetAsString(m.ID);
            insert.ParamByName("M").SetAsString(DatabaseText(m.TextUtf8, codePage, db.TextCodePage(codePage)));
            insert.ExecSQL();
            ++written;
        }
    });
    return written;
}

}  // namespace schema
