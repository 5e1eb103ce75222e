/*
 * Hands a command body its page arguments from the call's map of std::any values. The required
 * accessors use at(), which throws std::out_of_range for an absent key, while the opt_ ones look
 * first and answer nullopt. In both kinds a stored value of another type makes any_cast throw
 * std::bad_any_cast.
 */
#include "lib/call.h"

namespace host {

const std::string& Call::text(const std::string& key) const {
    return std::any_cast<const std::string&>(args_.at(key));
}

std::optional<std::string> Call::opt_text(const std::string& key) const {
    auto it = args_.find(key);
    if (it == args_.end()) return std::nullopt;
    return std::any_cast<const std::string&>(it->second);
}

bool Call::boolean(const std::string& key) const { return std::any_cast<bool>(args_.at(key)); }

std::optional<bool> Call::opt_boolean(const std::string& key) const {
    auto it = args_.find(key);
    if (it == args_.end()) return std::nullopt;
    return std::any_cast<bool>(it->second);
}

// The stored value must be exactly a double; any_cast converts nothing, so an int would throw.
double Call::number(const std::string& key) const { return std::any_cast<double>(args_.at(key)); }

const std::vector<std::string>& Call::texts(const std::string& key) const {
    return std::any_cast<const std::vector<std::string>&>(args_.at(key));
}

const std::map<std::string, std::string>& Call::text_map(const std::string& key) const {
    return std::any_cast<const std::map<std::string, std::string>&>(args_.at(key));
}

const Json& Call::value(const std::string& key) const {
    return std::any_cast<const Json&>(args_.at(key));
}

}  // namespace host
