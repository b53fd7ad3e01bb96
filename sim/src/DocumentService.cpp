/*
 * Answers the machine's document and voice requests. A document request's query is parsed once,
 * and its NVF value picks a download, a print or delete action, a thumbnail or a browser page.
 * Downloads can go through a staged preparation whose countdowns live in state.preparations, keyed
 * by document code and UID. Large or chunked documents are sent as streams built from the made
 * document. Actions and voices check credentials through RefuseUnlessAuthorized and copy the user
 * it reports into the reply for the request log.
 */
#include "DocumentService.hpp"

#include "Credentials.hpp"
#include "Media.hpp"
#include "Pages.hpp"
#include "Strict.hpp"
#include "Text.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace QuillhavenSim {

namespace {

using Query = std::map<std::string, std::string>;

// Missing keys read as an empty string, so an absent parameter compares unequal to any non-empty
// value.
std::string Get(const Query& q, const char* key)
{
    auto it = q.find(key);
    return it == q.end() ? std::string() : it->second;
}

Reply Bytes(const char* type, std::string body)
{
    Reply reply;
    reply.contentType = type;
    reply.body = std::move(body);
    return reply;
}

// Only the format picks the bytes, and the code appears only in the PDF text. Pdf breaks out of
// the switch to the shared return below.
Reply MadeDocument(const std::string& code, const Document& doc)
{
    switch (doc.format) {
    case DocumentFormat::Jpeg: return Bytes("image/jpeg", Media::Jpeg(640, 480));
    case DocumentFormat::Tiff: return Bytes("image/tiff", Media::Tiff(64, 64));
    case DocumentFormat::Pdf: break;
    }
    return Bytes("application/pdf", Media::Pdf("Quillhaven document " + code));
}

// A large scanned document: the document as made, padded as it is sent.
Reply DocumentBytes(const State& state, const std::string& code, const Document& doc)
{
    // A body at least documentSize long goes out as made unless chunking is on. Otherwise the
    // reply becomes a stream of max(documentSize, made size) bytes. Example: a 2,000-byte PDF with
    // documentSize 1,000,000 streams 1,000,000 bytes, and offsets from 2,000 on come from
    // DocumentPaddingByte.
    Reply reply = MadeDocument(code, doc);
    if (state.documentSize <= reply.body.size() && !state.chunkedDocuments) return reply;
    // The size is read here, before the body is moved into the stream below.
    reply.streamLength = std::max<std::uint64_t>(state.documentSize, reply.body.size());
    reply.chunked = state.chunkedDocuments;
    reply.stallAfter = state.documentStall;
    reply.stream = [made = std::move(reply.body)](std::uint64_t offset, char* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++offset)
            out[i] = offset < made.size() ? made[offset] : DocumentPaddingByte(offset);
    };
    // A moved-from string is left in an unspecified state, so the body is cleared explicitly; the
    // stream carries the content.
    reply.body.clear();
    return reply;
}

// A thumbnail; one that never ends where the machine is told so.
Reply Thumbnail(const State& state)
{
    Reply reply = Bytes("image/jpeg", Media::Jpeg(64, 48));
    if (!state.endlessThumbnails.on) return reply;
    // The length is unbounded and the pieces are chunked. Past the JPEG every byte is zero, so the
    // thumbnail never ends.
    reply.streamLength = std::numeric_limits<std::uint64_t>::max();
    reply.chunked = true;
    reply.pieceBytes = state.endlessThumbnails.pieceBytes;
    reply.pieceDelayMs = static_cast<int>(state.endlessThumbnails.pieceDelay.count());
    reply.stream = [made = std::move(reply.body)](std::uint64_t offset, char* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++offset) out[i] = offset < made.size() ? made[offset] : '\0';
    };
    reply.body.clear();
    return reply;
}

// The user's own, not deleted document of the request, or null.
const Document* FindDocument(const State& state, const Query& q)
{
    // An absent DC looks up the empty code. A deleted document, or one whose user is not UN,
    // counts as missing.
    auto it = state.documents.find(Get(q, "DC"));
    if (it == state.documents.end() || it->second.deleted || it->second.user != Get(q, "UN")) return nullptr;
    return &it->second;
}

Reply Download(State& state, const Query& q)
{
    const std::string code = Get(q, "DC");
    const Document* doc = FindDocument(state, q);
    if (!doc) return TextReply(404, "no such document");
    // Preparations are kept per document and per UID, so two clients preparing the same document
    // count down separately.
    const std::string key = code + "/" + Get(q, "UID");
    const std::string stage = Get(q, "IDR");
    // Cancelling erases the countdown whether or not one existed, and it is counted either way.
    if (stage == "3") {
        state.preparations.erase(key);
        ++state.cancelledDownloads;
        return TextReply(200, "download cancelled");
    }
    if (stage == "1") {
        // With preparationCount 0 or less, stage 1 already yields the document. Otherwise it
        // (re)starts the countdown, so repeating stage 1 resets it.
        if (state.preparationCount <= 0) return DocumentBytes(state, code, *doc);
        // Not ready: the answer is no document, and preparation starts.
        state.preparations[key].remaining = state.preparationCount;
        return Bytes("text/html; charset=UTF-8", "<html><body>preparing</body></html>\n");
    }
    // Each stage-2 request while refusals remain answers 403 and uses one up. Example with
    // preparationCount 2: stage 1 sets 2, the next two stage-2 requests are refused (1, then 0
    // left), and the third erases the entry and falls through to the document. A stage 2 with no
    // stage 1 before it creates the countdown itself.
    if (stage == "2") {
        auto it = state.preparations.find(key);
        if (it == state.preparations.end())
            it = state.preparations.emplace(key, Preparation{state.preparationCount}).first;
        if (it->second.remaining > 0) {
            --it->second.remaining;
            ++state.preparationRefusals;
            return TextReply(403, "still preparing");
        }
        state.preparations.erase(it);
    } else if (state.strict && state.preparationCount > 0) {
        // While documents need preparing, a download must say which stage it is at.
        return TextReply(403, "the document must be prepared first (IDR)");
    }
    // Reached after a finished stage 2, or with no IDR or another IDR value when strict mode or a
    // zero preparationCount lets it through.
    return DocumentBytes(state, code, *doc);
}

// Print, delete and delete notice act for the user of the credentials, who must be UN.
Reply Act(State& state, const Request& request, const Query& q, Reply& logged)
{
    // The credentials must be those of UN before any notice or document is looked at. logged.user
    // receives the name RefuseUnlessAuthorized reports, even when it refuses.
    const std::string nvf = Get(q, "NVF");
    if (auto refusal = RefuseUnlessAuthorized(state, request, Get(q, "UN"), logged.user)) return *refusal;
    if (nvf == "8") {
        const std::string id = Get(q, "NTF");
        // Only notice items of UN's own feed match, and an empty NTF never does. The id is
        // recorded in deletedNotices, while the item itself stays in the feed.
        for (const FeedItem& item : state.feeds[Get(q, "UN")].items) {
            if (item.notice && item.notifyId == id && !id.empty()) {
                state.deletedNotices.push_back(id);
                return TextReply(200, "notice deleted");
            }
        }
        return TextReply(404, "no such notice");
    }
    const std::string code = Get(q, "DC");
    auto it = state.documents.find(code);
    // The ownership rule of FindDocument is repeated here because the document must be changed,
    // which the const lookup does not allow.
    if (it == state.documents.end() || it->second.deleted || it->second.user != Get(q, "UN"))
        return TextReply(404, "no such document");
    if (nvf == "2") {
        state.printed.push_back(code);
        return TextReply(200, "printing");
    }
    // Any other NVF reaching Act, which HandleDocument limits to 5, deletes. The entry stays in
    // documents marked deleted, so later lookups of the code answer 404.
    it->second.deleted = true;
    state.deletedDocuments.push_back(code);
    return TextReply(200, "document deleted");
}

}  // namespace

bool IsDocumentPath(const std::string& path)
{
    return path == "/norvane";
}

bool IsVoicePath(const std::string& path)
{
    // A prefix test only; HandleVoice relies on it when it cuts off the first seven characters.
    return path.compare(0, 7, "/voice/") == 0;
}

Reply HandleDocument(State& state, const Request& request, const std::string& query)
{
    if (request.method != "GET") return TextReply(405, "document requests use GET");
    if (state.strict) {
        // Strict mode refuses a malformed query before parsing, with the checker's text as the 400
        // body.
        if (std::string wrong = Strict::CheckDocumentQuery(query); !wrong.empty()) return TextReply(400, wrong);
    }
    const Query q = Text::ParseQuery(query);
    const std::string nvf = Get(q, "NVF");
    Reply reply;
    if (nvf == "1") {
        reply = Download(state, q);
    } else if (nvf == "2" || nvf == "5" || nvf == "8") {
        // logged exists only to carry the credential user out of Act, refusals included, into the
        // reply for the request log.
        Reply logged;
        reply = Act(state, request, q, logged);
        reply.user = logged.user;
    } else if (nvf == "6") {
        // Thumbnails need an existing, undeleted document owned by UN, but no credentials.
        reply = FindDocument(state, q) ? Thumbnail(state) : TextReply(404, "no such document");
    } else if (nvf == "3" || nvf == "4" || nvf == "7" || nvf == "9") {
        reply = BrowserPage(state, nvf, q);
    } else {
        reply = TextReply(400, "unknown function");
    }
    return reply;
}

Reply HandleVoice(State& state, const Request& request, const std::string& path)
{
    if (request.method != "GET") return TextReply(405, "voices are read with GET");
    // The name after "/voice/" selects the voice. Its map value is the user it belongs to, and
    // only that user's credentials are taken.
    auto it = state.voices.find(path.substr(7));
    if (it == state.voices.end()) return TextReply(404, "no such voice");
    std::string who;
    if (auto refusal = RefuseUnlessAuthorized(state, request, it->second, who)) {
        // The user goes into refusals as well, so the request log shows who was refused.
        refusal->user = who;
        return *refusal;
    }
    Reply reply = Bytes("audio/wav", Media::Wav());
    reply.user = who;
    return reply;
}

}  // namespace QuillhavenSim
