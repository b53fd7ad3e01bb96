/*
 * Decides whether an HTTP request carries acceptable credentials, asking with 401 challenges in
 * Basic, Digest or both as state.challenge selects. Digest nonces are 16 random bytes in hex,
 * remembered in state.nonces up to the last 64, and Digest answers are checked as RFC 7616 MD5
 * with qop=auth. RefuseUnlessAuthorized returns nothing when the request may proceed, a fresh
 * challenge when credentials are absent or wrong, or 403 when they belong to another user than the
 * one required. It also reports the claimed user name through who.
 */
#include "Credentials.hpp"

#include "Text.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <map>

namespace QuillhavenSim {

namespace {

const char* const realm = "Quillhaven";
// Once a 65th nonce is issued the oldest is forgotten, so a client answering a challenge after 64
// newer ones is challenged again.
constexpr std::size_t nonceMemory = 64;

// Lower-case hex, two digits per byte, e.g. {0x0f,0xa0} gives "0fa0", as Digest compares MD5
// values in that form.
std::string Hex(const unsigned char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Md5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    return Hex(digest, length);
}

// The parameters of "Digest a=b, c="d", ..." (names in lower case), or nothing.
std::optional<std::map<std::string, std::string>> DigestParameters(const std::string& header)
{
    // The scheme "Digest " is matched without regard to case, trailing space included; e.g. Digest
    // username="ann", nc=00000001 gives {username: ann, nc: 00000001}, and a repeated name keeps
    // its last value.
    if (header.size() < 7 || !std::equal(header.begin(), header.begin() + 7, "Digest ", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    std::map<std::string, std::string> parameters;
    std::size_t at = 7;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        const std::size_t equals = header.find('=', at);
        // A piece without '=' ends parsing and keeps the parameters read so far.
        if (equals == std::string::npos) break;
        std::string name = header.substr(at, equals - at);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value;
        at = equals + 1;
        if (at < header.size() && header[at] == '"') {
            for (++at; at < header.size() && header[at] != '"'; ++at) {
                // A backslash inside quotes makes the next character literal.
                if (header[at] == '\\' && at + 1 < header.size()) ++at;
                value += header[at];
            }
            if (at >= header.size()) return std::nullopt;  // unterminated quote
            ++at;
        } else {
            const std::size_t end = header.find(',', at);
            value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? header.size() : end;
        }
        parameters[name] = value;
    }
    return parameters;
}

std::string NewNonce(State& state)
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string nonce = Hex(bytes, sizeof bytes);
    // Each challenge adds a nonce, so a client may answer any of the last 64 challenges.
    state.nonces.push_back(nonce);
    if (state.nonces.size() > nonceMemory) state.nonces.erase(state.nonces.begin());
    return nonce;
}

// Both asks for Digest and also takes Basic.
bool AsksDigest(const State& state) { return state.challenge != QuillhavenSim::Challenge::Basic; }
bool TakesBasic(const State& state) { return state.challenge != QuillhavenSim::Challenge::Digest; }

Reply ChallengeReply(State& state)
{
    Reply reply = TextReply(401, "credentials required");
    // With both schemes, the Digest header comes before the Basic one, and each challenge issues a
    // new nonce.
    if (AsksDigest(state))
        reply.headers.emplace_back("WWW-Authenticate", std::string("Digest realm=\"") + realm +
                                                           "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
                                                           NewNonce(state) + "\"");
    if (TakesBasic(state))
        reply.headers.emplace_back("WWW-Authenticate", std::string("Basic realm=\"") + realm + "\"");
    return reply;
}

// RFC 7616 with MD5 and qop=auth: the response proves the password for this nonce,
// method and address. Only nonces this machine gave out are taken.
bool DigestAuthentic(const State& state, const Request& request, const std::map<std::string, std::string>& p,
                     std::string& who)
{
    // A missing parameter reads as "", so it fails the comparisons below.
    auto get = [&](const char* name) {
        const auto it = p.find(name);
        return it == p.end() ? std::string() : it->second;
    };
    who = get("username");
    const auto account = state.accounts.find(who);
    const std::string nonce = get("nonce");
    // An absent algorithm counts as MD5, while the uri must equal the request target exactly.
    if (account == state.accounts.end() || get("realm") != realm || get("qop") != "auth" ||
        get("uri") != request.target || get("nc").empty() || get("cnonce").empty() ||
        (!get("algorithm").empty() && get("algorithm") != "MD5") ||
        std::find(state.nonces.begin(), state.nonces.end(), nonce) == state.nonces.end())
        return false;
    // HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), and the expected response is
    // MD5(HA1:nonce:nc:cnonce:auth:HA2).
    const std::string ha1 = Md5(who + ":" + realm + ":" + account->second.password);
    const std::string ha2 = Md5(request.method + ":" + get("uri"));
    return get("response") == Md5(ha1 + ":" + nonce + ":" + get("nc") + ":" + get("cnonce") + ":auth:" + ha2);
}

}  // namespace

// An empty user accepts any authenticated account; otherwise only that account passes.
std::optional<Reply> RefuseUnlessAuthorized(State& state, const Request& request, const std::string& user,
                                            std::string& who)
{
    if (request.authorization.empty()) return ChallengeReply(state);
    bool authentic = false;
    // A Digest header is checked as Digest whenever Digest is asked; any other header falls to
    // Basic when Basic is taken, so in both mode a Basic header still works.
    if (const auto parameters = AsksDigest(state) ? DigestParameters(request.authorization) : std::nullopt) {
        authentic = DigestAuthentic(state, request, *parameters, who);
    } else if (TakesBasic(state)) {
        auto credentials = Text::BasicCredentials(request.authorization);
        // who is set even when the password turns out wrong.
        if (credentials) who = credentials->first;
        authentic = credentials && state.Authentic(credentials->first, credentials->second);
    } else {
        // A Digest machine does not take Basic: it answers with its challenge.
        return ChallengeReply(state);
    }
    // Credentials it does not take are challenged again, as HTTP has it; another user's
    // right ones are not enough.
    if (!authentic) return ChallengeReply(state);
    // Right credentials for a different user get 403, not a new challenge.
    if (!user.empty() && who != user) return TextReply(403, "not authorized");
    return std::nullopt;
}

}  // namespace QuillhavenSim
