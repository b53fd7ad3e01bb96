/*
 * Builds the tag table once per process, copying each name into a fixed slot and listing the slots
 * as a null-terminated pointer array. Each Mcmd hands that array to the transport when it creates
 * its document. TagId and TagName translate between names and positions in the same table, so ids
 * the transport reports match these names. Mcmd owns its document from construction to
 * destruction.
 */
#include "HTTP/Mcmd.hpp"

#include "System/SystemError.hpp"

#include <ostrel/exception.hpp>
#include <transport/transport.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace HTTP {

namespace {

constexpr const char* kNames[TagCount] = {
    "A",          "CATEGORY",    "CHANNEL",        "COMMAND",     "CONTENT",  "COUNT",     "DESCRIPTION",
    "DETAILS",    "DISPLAYNAME", "ENCLOSURE",      "FEEDATOM",    "FEEDRSS",  "GENERATOR", "GUESTLOGIN",
    "GUID",       "IMG",         "ITEM",           "LANGUAGE",    "LASTBUILDDATE", "LINK", "LISTENPORT",
    "MACHINENAME", "MFPID",      "NOTIFY",         "NOTIFYID",    "NOTIFYDATE", "PARAM",   "PASSWORD",
    "PUBDATE",    "REQUEST",     "RESPONSE",       "RESULT",      "SECURITYPOLICY", "STATUS", "TABLE",
    "TBODY",      "TD",          "TITLE",          "TR",          "USER",     "USERGROUP", "USERID",
    "USERNAME",   "USER_NAME"};

constexpr std::size_t kSlot = 20;

struct Table {
    // Zero-filled, so each slot keeps a terminating null after strncpy copies at most kSlot - 1
    // characters.
    std::array<std::array<char, kSlot>, TagCount> slots{};
    std::array<const char*, TagCount + 1> pointers{};
};

Table& table()
{
    static Table instance;
    static std::once_flag filled;
    // call_once fills the table only once, even when several threads ask for it first at the same
    // time.
    std::call_once(filled, [] {
        for (int i = 0; i < TagCount; ++i) {
            std::strncpy(instance.slots[i].data(), kNames[i], kSlot - 1);
            instance.pointers[i] = instance.slots[i].data();
        }
        // The null pointer after the last name marks the end of the table.
        instance.pointers[TagCount] = nullptr;
    });
    return instance;
}

}  // namespace

const char* const* TagTable() { return table().pointers.data(); }

int TagId(const std::string& name)
{
    // Looked up in a map made once from the table: the first position of each name,
    // as a search from the table's start finds it.
    static const std::unordered_map<std::string, int> ids = [] {
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < TagCount; ++i) map.emplace(TagTable()[i], i);
        return map;
    }();
    const auto it = ids.find(name);
    // An unknown name gives TagCount, one past the last valid id, which TagName turns into an
    // empty string.
    return it == ids.end() ? TagCount : it->second;
}

std::string TagName(int id) { return id >= 0 && id < TagCount ? TagTable()[id] : std::string(); }

Mcmd::Mcmd() : document(transport::CreateDocument(TagTable()))
{
    // errno is read right after the failed creation and thrown as a system error.
    if (!document) OSTREL_THROW(::SystemError(errno));
}

Mcmd::~Mcmd() { transport::DestroyDocument(document); }

}  // namespace HTTP
