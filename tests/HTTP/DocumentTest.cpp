// Request documents, the protect mark, parsing rules and query text.

#include "HTTP/Command.hpp"
#include "HTTP/Error.hpp"
#include "HTTP/Query.hpp"
#include "HTTP/XML.hpp"

#include <transport/transport.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

using namespace HTTP;
using namespace HTTP::Command;

namespace {

// Copies each character of the text into the byte container the parser takes.
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one past each hit, so overlapping matches count: "aaa" holds "aa" twice.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TagTable, IdsArePositionsInTheSortedTable)
{
    // TagId returns a name's index in TagTable, and TagCount, one past the last entry, for any
    // name that is not there.
    EXPECT_EQ(TagId("A"), 0);
    EXPECT_EQ(TagId("RESULT"), 31);
    EXPECT_EQ(TagId("USER_NAME"), 43);
    EXPECT_EQ(TagId("result"), TagCount);  // the program's own lookup is exact
    EXPECT_EQ(TagId("NOPE"), TagCount);
    EXPECT_EQ(TagId("NOTIFYID"), 24);  // the table's order is the wire contract, even where
    EXPECT_EQ(TagId("NOTIFYDATE"), 25);  // it is not alphabetical
    // The table ends with a null entry at index TagCount.
    EXPECT_EQ(TagTable()[TagCount], nullptr);
}

TEST(Command, ProtectMarkCoversExactlyTheNextValueElement)
{
    Cmd cmd;
    cmd << Tag{"REQUEST"} << Node{"USERNAME", "alice"};
    // The mark applies to the next value node only: Dump shows its value as eight asterisks, while
    // the serialized request keeps the real value, escaped.
    cmd.ProtectNext();
    cmd << Node{"PASSWORD", "s3cret<&>"} << Node{"USERID", "visible"} << ETag{};

    const std::string wire = transport::SerializeRequest(cmd.Document());
    EXPECT_NE(wire.find("<PASSWORD>s3cret&lt;&amp;&gt;</PASSWORD>"), std::string::npos) << wire;

    const std::string dump = cmd.Dump();
    EXPECT_EQ(dump.find("s3cret"), std::string::npos) << dump;
    // A single mask proves the mark did not carry over to USERID.
    EXPECT_EQ(Count(dump, "********"), 1u) << dump;
    EXPECT_NE(dump.find("<USERID>visible</USERID>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("<USERNAME>alice</USERNAME>"), std::string::npos) << dump;

    // The wire form parses back to the same values.
    XML::Parser parser;
    ASSERT_TRUE(parser.Parse(B(wire)));
    // Parsing the wire form undoes the escaping and gives back the original characters.
    EXPECT_EQ((*parser.FindFirst("PASSWORD")).GetString(), "s3cret<&>");
    EXPECT_EQ((*parser.FindFirst("REQUEST")).GetName(), "REQUEST");
}

TEST(Command, RefusedStepsThrowAndLeaveTheDocumentUsable)
{
    Cmd cmd;
    // Each refused step throws SystemError, and the same Cmd still accepts later valid steps.
    EXPECT_THROW(cmd << ETag{}, HTTP::SystemError);               // nothing open
    EXPECT_THROW(cmd << Tag{"NOT_A_TAG"}, HTTP::SystemError);     // outside the vocabulary
    EXPECT_THROW((cmd << Node{"request", "x"}), HTTP::SystemError); // names are exact
    cmd << Tag{"REQUEST"} << LongNode{"LISTENPORT", 61010} << ETag{};
    EXPECT_THROW(cmd << Tag{"REQUEST"}, HTTP::SystemError);       // a second root
    EXPECT_NE(transport::SerializeRequest(cmd.Document()).find("<LISTENPORT>61010</LISTENPORT>"), std::string::npos);
    try {
        // Once the root is closed, even the first ETag has nothing open; the thrown error carries
        // a nonzero code.
        cmd << ETag{} << ETag{};
        FAIL();
    } catch (const HTTP::SystemError& e) {
        EXPECT_NE(e.code().value(), 0);
    }
}

TEST(Parse, RefusesWhatIsNotAPlainDocument)
{
    XML::Parser parser;
    ASSERT_TRUE(parser.Parse(B("<RESULT>SUCCESS</RESULT>")));
    EXPECT_FALSE(parser.Parse(Bytes()));
    // A failed parse of empty input keeps the previous document, so RESULT is still found.
    EXPECT_FALSE(parser.FindFirst("RESULT").IsEnd());  // empty input leaves the document alone

    const char* refused[] = {
        "<RESULT>SUCCESS</RESUL>",
        "not xml at all",
        "<A></A><A></A>",
        // entity declarations of any kind: billion laughs, external files
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
        "<RESULT>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</RESULT>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><RESULT>&x;</RESULT>",
        "<RESULT>&undeclared;</RESULT>",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(parser.Parse(B(text))) << text;
        // Unlike empty input, a refused non-empty input discards the earlier document, so RESULT
        // is no longer found.
        EXPECT_TRUE(parser.FindFirst("RESULT").IsEnd()) << text;
    }
}

TEST(Parse, ExternalDtdIsNeitherFetchedNorNeeded)
{
    XML::Parser parser;
    // The DOCTYPE names a loopback address; parsing succeeds without fetching it, and predefined
    // and numeric character references still resolve.
    ASSERT_TRUE(parser.Parse(B("<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"http://127.0.0.1:9/rss.dtd\">"
                               "<rss><channel><title>a &amp; b &#x41;</title></channel></rss>")));
    // The document uses the lowercase title element, yet the lookup by the tag name "TITLE" finds
    // it.
    EXPECT_EQ((*parser.FindFirst("TITLE")).GetString(), "a & b A");
}

TEST(Parse, RefusesADocumentAboveTheSizeLimit)
{
    std::string big = "<RESULT>";
    // The opening tag plus padding already reach MaxBodyBytes + 1 bytes, and the closing tag adds
    // nine more.
    big.resize(transport::MaxBodyBytes + 1, ' ');
    big += "</RESULT>";
    XML::Parser parser;
    EXPECT_FALSE(parser.Parse(B(big)));
}

TEST(Parse, DecodesTheDeclaredEncodingIntoUtf8)
{
    const std::string utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // テスト
    // Each case pairs an encoding name with the same text written in that encoding; each must come
    // out as the utf8 bytes.
    struct Case {
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"Shift_JIS", "\x83\x65\x83\x58\x83\x67"},
        {"EUC-JP", "\xA5\xC6\xA5\xB9\xA5\xC8"},
        {"UTF-8", utf8},
    };
    for (const auto& c : cases) {
        XML::Parser parser;
        const std::string text =
            std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><title>" + c.bytes + "</title>";
        ASSERT_TRUE(parser.Parse(B(text))) << c.encoding;
        EXPECT_EQ((*parser.FindFirst("TITLE")).GetString(), utf8) << c.encoding;
    }
    // Without a declaration the hint (an HTTP charset) decides; with one, the declaration wins.
    transport::Document* document = transport::CreateDocument(TagTable());
    const std::string bare = "<title>\x83\x65\x83\x58\x83\x67</title>";
    ASSERT_TRUE(transport::ParseXml(document, bare.data(), bare.size(), "Shift_JIS"));
    EXPECT_EQ(transport::Text(transport::FindFirst(document, TagId("TITLE"))), utf8);
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><title>" + utf8 + "</title>";
    // The declaration says UTF-8, so the Shift_JIS hint is ignored.
    ASSERT_TRUE(transport::ParseXml(document, declared.data(), declared.size(), "Shift_JIS"));
    EXPECT_EQ(transport::Text(transport::FindFirst(document, TagId("TITLE"))), utf8);

    // Japanese labels by either route read the Windows supersets: ①髙 in code page 932
    // under a charset, ① in the EUC form under a declaration. Bytes the code page lacks
    // refuse the answer.
    const std::string extension = "<title>\x87\x40\xFB\xFC</title>";
    // The hint name "x-sjis" is accepted as well.
    ASSERT_TRUE(transport::ParseXml(document, extension.data(), extension.size(), "x-sjis"));
    EXPECT_EQ(transport::Text(transport::FindFirst(document, TagId("TITLE"))), "\xE2\x91\xA0\xE9\xAB\x99");
    const std::string euc = "<?xml version=\"1.0\" encoding=\"euc-jp\"?><title>\xAD\xA1</title>";
    // With no hint at all, the declaration alone picks the encoding.
    ASSERT_TRUE(transport::ParseXml(document, euc.data(), euc.size(), nullptr));
    EXPECT_EQ(transport::Text(transport::FindFirst(document, TagId("TITLE"))), "\xE2\x91\xA0");
    for (const std::string broken : {"<title>\x87</title>", "<title>\x80\xA0</title>"}) {
        EXPECT_FALSE(transport::ParseXml(document, broken.data(), broken.size(), "Shift_JIS")) << broken;
        // Each failure sets the document's last error to EILSEQ, the errno value for an illegal
        // byte sequence.
        EXPECT_EQ(transport::LastError(document), EILSEQ);
    }
    transport::DestroyDocument(document);
}

TEST(Query, EncodesParametersInOrder)
{
    Query empty;
    // A query with no parameters gives an empty string.
    EXPECT_EQ(empty.ToString(), "");

    Query query;
    query.Add("NVF", "6");
    query.Add("DC", "a b&c=d/e");
    query.Add("UN", "\xE5\xB1\xB1");  // 山
    query.Add("X", "");
    // Pairs keep their call order and are joined with '&'. Values are percent-encoded with
    // uppercase hex, a space becomes %20, '&', '=' and '/' are encoded, and an empty value still
    // yields "X=".
    EXPECT_EQ(query.ToString(), "NVF=6&DC=a%20b%26c%3Dd%2Fe&UN=%E5%B1%B1&X=");
}
