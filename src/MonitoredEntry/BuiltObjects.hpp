#pragma once
// Ownership of the objects the archive reader builds for pointers (entries, event
// properties, times) while one data file is read.
//
// The reader allocates such an object, builds it and only then reads the end tag of
// its element, so a file that breaks off there leaves an object that nobody holds.
// And the reader trusts the file's object numbers: a damaged file can make it hand out
// an object built earlier (already owned, perhaps already freed) or one of another
// class in place of a new one. So every object built for a pointer is recorded here,
// the member that holds the pointer takes its object from here exactly once, and a
// pointer that is not a fresh object of the member's class is refused untouched.
// Whatever nobody took is destroyed with the reader.

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/throw_exception.hpp>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace MonitoredEntry::Stored {

class BuiltObjects {
public:
    BuiltObjects() = default;
    BuiltObjects(const BuiltObjects&) = delete;
    BuiltObjects& operator=(const BuiltObjects&) = delete;
    ~BuiltObjects()
    {
        for (const auto& [address, object] : untaken_) object.destroy(address);
    }

    /// The record kept by the reader `ar`; it lives as long as the reader.
    template <class Ar>
    static BuiltObjects& Of(Ar& ar)
    {
        return ar.template get_helper<BuiltObjects>(&helperKey);
    }

    /// Records an object just built at `object` (memory from the reader's allocation).
    template <class T>
    void Add(T* object)
    {
        untaken_.insert_or_assign(static_cast<void*>(object),
                                  Untaken{typeid(T), [](void* p) { delete static_cast<T*>(p); }});
    }

    /// Hands over the object the reader gave for a pointer member of class T. Refuses
    /// (as a damaged file) a null pointer, an object taken before and an object of
    /// another class.
    template <class T>
    std::unique_ptr<T> Take(T* object)
    {
        const auto found = untaken_.find(static_cast<void*>(object));
        if (found == untaken_.end() || found->second.type != std::type_index(typeid(T)))
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        untaken_.erase(found);
        return std::unique_ptr<T>(object);
    }

private:
    struct Untaken {
        std::type_index type;
        void (*destroy)(void*);
    };
    std::unordered_map<void*, Untaken> untaken_;
    static inline char helperKey = 0;
};

}  // namespace MonitoredEntry::Stored
