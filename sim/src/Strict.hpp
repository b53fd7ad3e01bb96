#pragma once
// What a careful machine refuses: request parameters out of their order, missing or
// given twice, and values outside their range. Each check gives an empty text when the
// request is as due, otherwise what is wrong with it (for the answer and the log).

#include <string>
#include <vector>

namespace QuillhavenSim::Strict {

// A document request's query ("NVF=1&DC=0001&..."): its keys must be exactly those of
// its function, in order. Unknown functions pass here; the service refuses them itself.
std::string CheckDocumentQuery(const std::string& query);

// The PARAM children of an XML command, by name in document order.
std::string CheckCommandParams(const std::string& command, const std::vector<std::string>& given);

} // namespace QuillhavenSim::Strict
